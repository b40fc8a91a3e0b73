#include "documents/tests/documenttesting.h"
#include "documents/tests/keytyping.h"
#include "documents/tests/markedtext.h"
#include "editor/view/easyeditor.h"
#include "foundation/searchutils.h"
#include "search/finddialog.h"
#include "search/findinfiles.h"
#include "search/outputpanel.h"
#include "search/savedsearches.h"
#include "search/searchcommands.h"
#include "search/textsearch.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/popuppanel.h"
#include "shell/statustexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FindDialogTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ASSERT_TRUE(Saved.isValid());
        SetSavedSearchesFile(Saved.filePath(QStringLiteral("savedsearches.ini")));
        AppSettings.NotifyFind = false;
        TfmFind::Hooks() = {};
        TfmFind::Hooks().OnBeep = [this] { ++Beeps; };
        TfmFind::Hooks().OnMessage = [this](QWidget*, const QString&, const QString& Text) {
            Messages << Text;
        };
        Output = std::make_unique<TpnOutput>();
        Find = TfmFind::Instance();
    }
    void TearDown() override {
        TfmFindInFiles::FreeInstance();
        TfmFind::FreeInstance();
        TfmFind::Hooks() = {};
        OnAskSavedSearchName = nullptr;
        Output.reset();
        SetSavedSearchesFile(QString());
        DocumentTest::TearDown();
    }
    // A document holding a marked text (LF or CR LF), made active.
    TChildForm* OpenMarked(const QString& Name, const QString& Marked, bool CrLf = false) {
        TChildForm* f = Open(Box.Path(QStringLiteral("docs/") + Name), QString());
        ChildFormManager->SetActiveChild(f);
        LoadMarked(*f->Editor(), Marked);
        f->Editor()->Lines().SetLineBreak(CrLf ? lbCRLF : lbLF);
        return f;
    }
    // The dialog's fields and options from a letter code: c case, w whole words, r regular
    // expression, p preserve case, b backward, e entire scope, s selected text, a all open
    // files, t wrap at end.
    void Set(const QString& Search, const QString& Replace, const QString& Flags) {
        Find->Mode = 1;
        Find->AlignControls(sdlSingleReplace);
        Find->edFind->setText(Search);
        Find->edReplace->setText(Replace);
        Find->cbMatchCase->setChecked(Flags.contains(u'c'));
        Find->cbWholeWord->setChecked(Flags.contains(u'w'));
        Find->cbRegExpr->setChecked(Flags.contains(u'r'));
        Find->cbPresCase->setChecked(Flags.contains(u'p'));
        Find->rbBackward->setChecked(Flags.contains(u'b'));
        (Flags.contains(u'e') ? Find->rbEntireScope : Find->rbFromCursor)->setChecked(true);
        (Flags.contains(u's')   ? Find->rbSelectedText
         : Flags.contains(u'a') ? Find->rbAllOpen
                                : Find->rbGlobal)
            ->setChecked(true);
        Find->cbWrap->setChecked(Flags.contains(u't'));
    }
    QPushButton* Button(const QString& Action) const {
        if (Action == QLatin1String("replace"))
            return Find->btnReplace;
        if (Action == QLatin1String("all"))
            return Find->btnReplaceAll;
        if (Action == QLatin1String("findall"))
            return Find->btnFindAll;
        return Find->btnFind;
    }
    // The matches the Output panel lists: "position,length" each, the file's name first.
    QStringList Listed() const {
        QStringList out;
        for (const auto& file : Output->Model()->Root().Children) {
            out << DocumentDisplayName(file->Name);
            for (const auto& m : file->Children)
                out << QStringLiteral("%1,%2").arg(m->Position).arg(m->Length);
        }
        return out;
    }

    QTemporaryDir Saved;
    std::unique_ptr<TpnOutput> Output;
    TfmFind* Find = nullptr;
    int Beeps = 0;
    QStringList Messages;
};

// One document, one press: the text with its caret and selection before and after, on a
// document of LF and one of CR LF line breaks.
TEST_F(FindDialogTest, SearchAsData) {
    const struct {
        const char* Before;
        const char* Search;
        const char* Replace;
        const char* Flags;
        const char* Action; // next, replace, all
        const char* After;
    } cases[] = {
        {"a|b foo Foo", "foo", "", "", "next", "ab «foo|» Foo"},
        {"ab foo| Foo", "foo", "", "c", "next", "ab foo| Foo"},
        {"ab «foo|» Foo", "foo", "", "", "next", "ab foo «Foo|»"},
        {"foo fo|o foo", "foo", "", "b", "next", "«foo|» foo foo"},
        // Whole words: next to "_" and "." a word ends; next to a letter or a digit it does not.
        {"|foox foo_ x.foo 2foo", "foo", "", "w", "next", "foox «foo|»_ x.foo 2foo"},
        {"foox foo_| x.foo 2foo", "foo", "", "w", "next", "foox foo_ x.«foo|» 2foo"},
        {"foox foo_ x.foo| 2foo", "foo", "", "w", "next", "foox foo_ x.foo| 2foo"},
        // "\n" is one line break of the text, "." takes line breaks too.
        {"|ab\ncd", "b\\nc", "", "r", "next", "a«b\nc|»d"},
        {"|a\n\n\nb", "\\n+", "", "r", "next", "a«\n\n\n|»b"},
        {"|a\n\nb", "\\n{2}", "", "r", "next", "a«\n\n|»b"},
        {"|ab\ncd", "a.*d", "", "r", "next", "«ab\ncd|»"},
        {"|a\\nb", "a\\\\nb", "", "r", "next", "«a\\nb|»"},
        // A regular expression's next match, read from the lines: backward, from the caret past
        // its own empty match, a look-behind over a line break, letters outside ASCII.
        {"ab\ncd|\nab", "a.", "", "rb", "next", "«ab|»\ncd\nab"},
        {"ab|\ncd", "$", "", "r", "next", "ab\ncd|"},
        {"|ab\ncd", "(?<=b\\s\\s)c", "", "r", "next", "ab\n«c|»d"},
        {"|😀 café Straße", "STRASSE|straße", "", "r", "next", "😀 café «Straße|»"},
        // Entire scope starts at the top; a selection scope stays inside the selection.
        {"foo bar fo|o", "foo", "", "e", "next", "«foo|» bar foo"},
        {"foo «bar foo| baz» foo", "foo", "", "s", "next", "foo bar «foo|» baz foo"},
        {"foo «bar foo| baz» foo", "f\\w+", "", "rs", "next", "foo bar «foo|» baz foo"},
        // Replace: the selected match goes and the next one is selected.
        {"x «foo|» foo", "foo", "bar", "", "replace", "x bar «foo|»"},
        // Preserve case: all upper, all lower, a capital first; no letters counts as upper.
        {"«FOO|» Foo foo", "foo", "bar", "p", "replace", "BAR «Foo|» foo"},
        {"FOO «Foo|» foo", "foo", "bar", "p", "replace", "FOO Bar «foo|»"},
        {"|a-1 b-1", "-1", "x", "p", "all", "|aX bX"},
        // Regular expressions: groups, look-behinds at the selection's start, anchors.
        {"«john smith|»", "(\\w+) (\\w+)", "$2, \\1", "r", "replace", "smith, john|"},
        {"x«ab|» yab", "(?<=x)ab", "[$0]", "r", "replace", "x[ab]| yab"},
        {"|one\ntwo", "^", "> ", "r", "all", "> |one\n> two"},
        {"|aXbX", "X*", "-", "r", "all", "-|a--b--"},
        {"|a\n\nb", "\\n\\n", "\\n", "r", "all", "|a\nb"},
        {"a b|", "\\b", "#", "re", "all", "#a# #b#|"},
        // Tabs before a match (a column is not a character there), several matches to a line.
        {"|\tfoo\tfoo\n\t\tfoo", "foo", "xy", "", "all", "|\txy\txy\n\t\txy"},
        // Replace All from the caret changes only what lies after it.
        {"foo fo|o foo", "foo", "x", "", "all", "foo fo|o x"},
        {"foo «foo foo|» foo", "foo", "xy", "s", "all", "foo «|xy xy» foo"},
    };
    for (bool crlf : {false, true})
        for (const auto& c : cases) {
            TChildForm* f =
                OpenMarked(QStringLiteral("data.txt"), QString::fromUtf8(c.Before), crlf);
            Set(QString::fromUtf8(c.Search), QString::fromUtf8(c.Replace), QLatin1String(c.Flags));
            Find->btnFindClick(Button(QLatin1String(c.Action)));
            EXPECT_EQ(ShowMarked(*f->Editor()), std::string(c.After))
                << c.Before << " / " << c.Search << " / " << c.Action << (crlf ? " CR LF" : " LF");
            f->Editor()->SetModified(false);
            f->CloseForm();
            Settle();
        }
}

// Replace leaves a selection that is not a match of the search alone and finds the next one
// instead; a regular expression's replacement never goes in unexpanded.
TEST_F(FindDialogTest, ReplaceTouchesOnlyASelectedMatch) {
    TChildForm* f = OpenMarked(QStringLiteral("r.txt"), QStringLiteral("«unrelated|» foo foo"));
    Set(QStringLiteral("foo"), QStringLiteral("bar"), QString());
    Find->btnFindClick(Find->btnReplace);
    EXPECT_EQ(ShowMarked(*f->Editor()), "unrelated «foo|» foo");
    Find->btnFindClick(Find->btnReplace);
    EXPECT_EQ(ShowMarked(*f->Editor()), "unrelated bar «foo|»");
    // A selection the pattern matches only on its own ("^" in the middle of a line).
    LoadMarked(*f->Editor(), QStringLiteral("a «b|»c b"));
    Set(QStringLiteral("^b"), QStringLiteral("\\1x"), QStringLiteral("r"));
    Find->btnFindClick(Find->btnReplace);
    EXPECT_EQ(ShowMarked(*f->Editor()), "a b|c b");
    EXPECT_FALSE(f->Editor()->Lines().Text().contains(QLatin1String("\\1")));
    EXPECT_EQ(Beeps, 1);
    // With "NotifyFind" on, nothing found is said in a message.
    AppSettings.NotifyFind = true;
    Find->btnFindClick(Find->btnFind);
    EXPECT_EQ(Messages, (QStringList{"Search string not found."}));
}

// Replace All is one undo step, and edits the text where it changes: the bookmarks stay on
// their lines, also when the line count changes.
TEST_F(FindDialogTest, ReplaceAllUndoesInOneStepAndKeepsBookmarks) {
    TChildForm* f =
        OpenMarked(QStringLiteral("b.txt"), QStringLiteral("|one x\ntwo\nthree x\nfour\nfive x"));
    TEasyEdit& e = *f->Editor();
    e.EditSource()->SetBookMark(1, QPoint(0, 1));
    e.EditSource()->SetBookMark(3, QPoint(2, 3));
    Set(QStringLiteral("x"), QStringLiteral("y\\nz"), QStringLiteral("r"));
    Find->btnFindClick(Find->btnReplaceAll);
    EXPECT_EQ(e.Lines().ToStringList(),
              (QStringList{"one y", "z", "two", "three y", "z", "four", "five y", "z"}));
    QPoint p;
    ASSERT_TRUE(e.EditSource()->FindBookMark(1, p));
    EXPECT_EQ(p, QPoint(0, 2));
    ASSERT_TRUE(e.EditSource()->FindBookMark(3, p));
    EXPECT_EQ(p, QPoint(2, 5));
    EXPECT_EQ(GetStatusText(), QStringLiteral("Replace operation complete, 3 replacements were "
                                              "made."));
    e.Undo();
    EXPECT_EQ(e.Lines().ToStringList(), (QStringList{"one x", "two", "three x", "four", "five x"}));
    ASSERT_TRUE(e.EditSource()->FindBookMark(3, p));
    EXPECT_EQ(p.y(), 3);
    // The same text again: one undo step takes the whole replacement back, not the last edit.
    EXPECT_FALSE(e.CanUndo());
    // The matches given back lie apart: no selection spans the text between them.
    for (const char* marked : {"|foo a foo b foo", "|foo\na foo\nfoo"}) {
        LoadMarked(e, QString::fromUtf8(marked));
        Set(QStringLiteral("foo"), QStringLiteral("xy"), QStringLiteral("e"));
        Find->btnFindClick(Find->btnReplaceAll);
        e.Undo();
        EXPECT_EQ(e.Lines().Text(),
                  QString::fromUtf8(marked).remove(u'|').replace(u'\n', QLatin1String("\r\n")) +
                      QLatin1String("\r\n"));
        EXPECT_FALSE(e.SelAvail()) << marked << " -> " << ShowMarked(e);
    }
}

// Find All lists every match, empty ones included, with the positions pcre2test gives for the
// same pattern and subject; so does the search over the lines, read two units at a time.
TEST_F(FindDialogTest, FindAllMatchesPcre2test) {
    if (QStandardPaths::findExecutable(QStringLiteral("pcre2test")).isEmpty())
        GTEST_SKIP() << "pcre2test (pcre2-utils) is not installed";
    const struct {
        const char* Pattern;
        const char* Subject; // lines joined by "\n"
    } cases[] = {
        {"^", "one\ntwo\n\nfour"},    {"a*", "baaac\nxa"},
        {"\\b", "ab cd\ne"},          {"(?<=\\n)\\w+", "ab\ncd\nef"},
        {"\\n+", "a\n\n\nb\nc"},      {"x?$", "ax\nb\nx"},
        {"[^\\n]*", "ab\n\ncd"},      {"(?<=b\\s\\scd\\s\\s)\\w", "ab\ncd\nef"},
        {"\\w+$|\\z", "ab cd\n\nef"}, {"d.*?\\n.", "abcd\n\ncd\nx"},
    };
    for (const auto& c : cases) {
        const QString subject = QString::fromUtf8(c.Subject);
        TChildForm* f = OpenMarked(QStringLiteral("p.txt"), QLatin1Char('|') + subject);
        Set(QString::fromUtf8(c.Pattern), QString(), QStringLiteral("rc"));
        Find->btnFindClick(Find->btnFindAll);
        QStringList ours = Listed();
        if (!ours.isEmpty())
            ours.removeFirst();
        // The same pattern and the editor's text (CR LF) through pcre2test's global matching.
        const QString crlf = QString(subject).replace(u'\n', QLatin1String("\r\n"));
        QString escaped = crlf;
        escaped.replace(QLatin1String("\r"), QLatin1String("\\r"))
            .replace(QLatin1String("\n"), QLatin1String("\\n"));
        QProcess p;
        p.start(QStringLiteral("pcre2test"), {});
        p.waitForStarted();
        p.write(QStringLiteral("/%1/g,aftertext,newline=anycrlf,multiline,dotall,utf\n%2\n")
                    .arg(WidenLineBreaks(QString::fromUtf8(c.Pattern)), escaped)
                    .toUtf8());
        p.closeWriteChannel();
        p.waitForFinished();
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
        // Control characters come as "\x0d" or "\x{0d}".
        const auto decode = [](QString S) {
            static const QRegularExpression hex(QStringLiteral("\\\\x\\{?([0-9a-fA-F]{2})\\}?"));
            QString out;
            qsizetype last = 0;
            for (const QRegularExpressionMatch& m : hex.globalMatch(S)) {
                out += S.mid(last, m.capturedStart() - last);
                out += QChar(m.captured(1).toInt(nullptr, 16));
                last = m.capturedEnd();
            }
            return out + S.mid(last);
        };
        QStringList theirs;
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].startsWith(QLatin1String(" 0: ")) &&
                lines[i + 1].startsWith(QLatin1String(" 0+ "))) {
                const QString matched = decode(lines[i].mid(4));
                const QString after = decode(lines[i + 1].mid(4));
                theirs << QStringLiteral("%1,%2")
                              .arg(crlf.size() - after.size() - matched.size() + 1)
                              .arg(matched.size());
            }
        EXPECT_FALSE(theirs.isEmpty()) << c.Pattern;
        EXPECT_EQ(ours, theirs) << c.Pattern << " in " << c.Subject;
        TTextSearchOptions o;
        o.Search = QString::fromUtf8(c.Pattern);
        o.CaseSensitive = true;
        o.RegEx = true;
        o.InLines = true;
        QStringList walked;
        for (const TTextMatch& m :
             TTextSearch(o).Find(f->Editor()->Lines(), 0, int(crlf.size()), false, false, -1, 2))
            walked << QStringLiteral("%1,%2").arg(m.Start + 1).arg(m.Length);
        EXPECT_EQ(walked, theirs) << c.Pattern << " in " << c.Subject << ", from the lines";
        f->CloseForm();
        Settle();
    }
}

// Three documents and the wrap passes: where each press of Find Next ends, and the beeps.
TEST_F(FindDialogTest, RunsOverOpenDocuments) {
    const struct {
        const char* Flags;
        int Start;           // the active document
        const char* Caret;   // where its caret stands ("|" in its text)
        const char* Presses; // the documents (0, 1, 2) of the matches found, "-" a beep
    } cases[] = {
        // All open files, forward from the end of the second: the third, the first (wrapped
        // round), then the second's two.
        {"at", 1, "x x|", "2 0 1 1"},
        // Backward from the second continues in the first, from its end, then round to the
        // last.
        {"ab", 1, "|x x", "0 2"},
        // Current file with wrap: the match before the caret once, then beeps.
        {"t", 1, "x |", "1 1"},
        // Without wrap nothing before the caret is found.
        {"", 1, "x |", "-"},
    };
    for (const auto& c : cases) {
        CloseAll();
        const QString texts[] = {QStringLiteral("|x"), QStringLiteral("x x"), QStringLiteral("|x")};
        std::vector<TChildForm*> docs;
        for (int i = 0; i < 3; ++i)
            docs.push_back(OpenMarked(QStringLiteral("d%1.txt").arg(i), texts[i]));
        LoadMarked(*docs[size_t(c.Start)]->Editor(), QString::fromUtf8(c.Caret));
        ChildFormManager->SetActiveChild(docs[size_t(c.Start)]);
        Set(QStringLiteral("x"), QString(), QLatin1String(c.Flags));
        QStringList seen;
        for (const QString& expected : QString::fromUtf8(c.Presses).split(u' ')) {
            Q_UNUSED(expected);
            const int beeps = Beeps;
            const int messages = int(Messages.size());
            Find->btnFindClick(Find->btnFind);
            TChildForm* now = ChildFormManager->ActiveChild();
            const int index = int(std::find(docs.begin(), docs.end(), now) - docs.begin());
            const bool none =
                Beeps > beeps || int(Messages.size()) > messages || !now->Editor()->SelAvail();
            seen << (none ? QStringLiteral("-") : QString::number(index));
        }
        EXPECT_EQ(seen.join(u' '), QLatin1String(c.Presses)) << c.Flags;
    }
}

// Find All over all open files lists each document once and closes the dialog.
TEST_F(FindDialogTest, FindAllOverAllOpenFiles) {
    OpenMarked(QStringLiteral("f0.txt"), QStringLiteral("|a b a"));
    TChildForm* second = OpenMarked(QStringLiteral("f1.txt"), QStringLiteral("|b"));
    OpenMarked(QStringLiteral("f2.txt"), QStringLiteral("|a"));
    ChildFormManager->SetActiveChild(second);
    Find->show();
    Set(QStringLiteral("a"), QString(), QStringLiteral("a"));
    Find->btnFindClick(Find->btnFindAll);
    EXPECT_EQ(Listed(), (QStringList{"f2.txt", "1,1", "f0.txt", "1,1", "5,1"}));
    EXPECT_FALSE(Find->isVisible());
    EXPECT_FALSE(Output->gAllowOpenAll);
    // The search went into the recent searches.
    ASSERT_FALSE(SavedSearches().RecentFinds().isEmpty());
    EXPECT_EQ(SavedSearches().RecentFinds().first().FindVal, QStringLiteral("a"));
    EXPECT_EQ(Find->FindHistory().first(), QStringLiteral("a"));
}

// Find Next and Find Previous: after the selection, round the ends with "FindWrap", marks left
// for Navigate Back.
TEST_F(FindDialogTest, FindNextAndPreviousCommands) {
    TChildForm* f = OpenMarked(QStringLiteral("n.txt"), QStringLiteral("foo «foo|» foo"));
    Set(QStringLiteral("foo"), QString(), QStringLiteral("b"));
    AppSettings.FindWrap = false;
    EXPECT_TRUE(FindNextInActiveDocument(false));
    EXPECT_EQ(ShowMarked(*f->Editor()), "foo foo «foo|»");
    EXPECT_TRUE(Find->rbBackward->isChecked());
    EXPECT_FALSE(FindNextInActiveDocument(false));
    EXPECT_EQ(Beeps, 1);
    // Wrapping round the end (the setting on, the dialog's box not yet shown with it): found
    // at the start without a "not found" first; a text that is nowhere is reported once.
    AppSettings.FindWrap = true;
    EXPECT_TRUE(FindNextInActiveDocument(false));
    EXPECT_EQ(ShowMarked(*f->Editor()), "«foo|» foo foo");
    EXPECT_TRUE(FindNextInActiveDocument(true));
    EXPECT_EQ(ShowMarked(*f->Editor()), "foo foo «foo|»");
    EXPECT_EQ(Beeps, 1);
    Find->SetFindText(QStringLiteral("nowhere"));
    EXPECT_FALSE(FindNextInActiveDocument(false));
    EXPECT_EQ(Beeps, 2);
    EXPECT_FALSE(Find->cbWrap->isChecked());
}

// Toggle Bookmark takes the lowest free number; Next and Previous go round the ends; Match
// Bracket jumps between brackets and between PHP tags.
TEST_F(FindDialogTest, BookmarkAndBracketCommands) {
    TChildForm* f = OpenMarked(QStringLiteral("k.txt"), QStringLiteral("a\n|b\nc\nd"));
    TEasyEdit& e = *f->Editor();
    for (int n : {0, 1, 3})
        e.EditSource()->SetBookMark(n, QPoint(0, n == 3 ? 3 : n == 1 ? 2 : 0));
    EXPECT_TRUE(ToggleBookmarkAtCaret(e));
    QPoint p;
    ASSERT_TRUE(e.EditSource()->FindBookMark(2, p));
    EXPECT_EQ(p.y(), 1);
    // On a line with a bookmark it goes; with all ten in use elsewhere nothing changes.
    EXPECT_TRUE(ToggleBookmarkAtCaret(e));
    EXPECT_FALSE(e.EditSource()->FindBookMark(2, p));
    e.EditSource()->ClearAllBookmarks();
    for (int n = 0; n <= 9; ++n)
        e.EditSource()->SetBookMark(n, QPoint(0, 0));
    EXPECT_FALSE(ToggleBookmarkAtCaret(e));
    // Next and previous round the ends.
    e.EditSource()->ClearAllBookmarks();
    e.EditSource()->SetBookMark(0, QPoint(0, 1));
    e.EditSource()->SetBookMark(1, QPoint(0, 2));
    e.SetCurrentPosition(QPoint(0, 3));
    EXPECT_TRUE(GotoNextBookmark(e, false));
    EXPECT_EQ(e.CurrentPosition().y(), 1);
    EXPECT_TRUE(GotoNextBookmark(e, true));
    EXPECT_EQ(e.CurrentPosition().y(), 2);
    // Match Bracket from just after ")" and on "<?php" of a PHP document.
    TChildForm* php = OpenMarked(QStringLiteral("m.php"), QStringLiteral("<?php f(a, (b))| ?>"));
    MatchBracket(*php->Editor());
    EXPECT_EQ(ShowMarked(*php->Editor()), "<?php f|(a, (b)) ?>");
    LoadMarked(*php->Editor(), QStringLiteral("<?p|hp f(); ?>"));
    MatchBracket(*php->Editor());
    EXPECT_EQ(ShowMarked(*php->Editor()), "<?php f(); |?>");
    MatchBracket(*php->Editor());
    EXPECT_EQ(ShowMarked(*php->Editor()), "|<?php f(); ?>");
}

} // namespace

namespace {

// The toolbar's find box: typing alone does not search; Enter does, and so does an entry picked
// from its list (the find dialog's history).
TEST_F(FindDialogTest, ToolbarFindBoxSearchesOnEnterAndOnAPickOnly) {
    TChildForm* f = OpenMarked(QStringLiteral("q.txt"), QStringLiteral("|a foo b foo"));
    Set(QString(), QString(), QString());
    AppSettings.FindWrap = false;
    QToolBar bar(Window.get());
    QComboBox* box = CreateQuickFindBox(&bar);
    TypeKeys(box, QStringLiteral("foo"));
    EXPECT_EQ(box->currentText(), QStringLiteral("foo"));
    EXPECT_EQ(ShowMarked(*f->Editor()), "|a foo b foo");
    TypeKeys(box, QStringLiteral("{Enter}"));
    EXPECT_EQ(ShowMarked(*f->Editor()), "a «foo|» b foo");

    Find->popFind->SetItems({QStringLiteral("b"), QStringLiteral("foo")});
    box->showPopup();
    box->hidePopup();
    ASSERT_EQ(box->count(), 2);
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(ShowMarked(*f->Editor()), "a foo «b|» foo");
    // After the pick, typing is typing again.
    TypeKeys(box, QStringLiteral("x"));
    emit box->activated(0);
    EXPECT_EQ(ShowMarked(*f->Editor()), "a foo «b|» foo");
}

} // namespace

namespace {

// What the two find dialogs share, window by window: the find and replace histories come from
// the window's own stored lists, and a search saved from its "Searches" menu comes back from
// the menu with its texts, whether it replaces, and each of its options.
TEST_F(FindDialogTest, DialogsReadTheirHistoriesAndGetSavedSearchesBack) {
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    struct TWindow {
        const char* Name;
        QLineEdit* Find;
        QLineEdit* Replace;
        QObject* Options[4]; // case sensitive, whole words, regular expressions, preserve case
        QMenu* Menu;
        std::function<void(bool Replacing)> SetMode;
        std::function<QStringList()> LoadHistories; // the find history, then the replace one
    };
    const TWindow windows[] = {
        {"Find & Replace",
         Find->edFind,
         Find->edReplace,
         {Find->cbMatchCase, Find->cbWholeWord, Find->cbRegExpr, Find->cbPresCase},
         Find->SearchMenu,
         [this](bool Replacing) {
             Find->Mode = Replacing ? 1 : 0;
             Find->UpdateLayout();
         },
         [this] {
             Find->InitiateControlValues();
             return Find->FindHistory() + Find->ReplaceHistory();
         }},
        {"Find in Files",
         files->edFind,
         files->edReplace,
         {files->cbMatchCase, files->cbWholeWord, files->cbRegExpr, files->cbPresCase},
         files->SearchMenu,
         [files](bool Replacing) {
             files->Replace = Replacing;
             files->UpdateLayout();
         },
         [files] {
             files->InitiateControlValues();
             return files->FindHistory() + files->ReplaceHistory();
         }},
    };
    // Each list under its own key holds the key's name: a window reading another's key shows.
    for (const char* key : {"Find", "FindReplace", "FindInFiles", "ReplaceInFiles"})
        ASSERT_TRUE(SaveStringsToStore(
            {QLatin1String(key)}, SettingsRootPath + QLatin1String("MRU\\") + QLatin1String(key),
            PortableMode));
    EXPECT_EQ(windows[0].LoadHistories(), (QStringList{"Find", "FindReplace"}));
    EXPECT_EQ(windows[1].LoadHistories(), (QStringList{"FindInFiles", "ReplaceInFiles"}));

    OnAskSavedSearchName = [](QString&) { return true; };
    const auto action = [](QMenu* Menu, int Tag) -> QAction* {
        for (QAction* a : Menu->actions())
            if (!a->isSeparator() && a->data().toInt() == Tag)
                return a;
        return nullptr;
    };
    // The options on (by letter: c, w, r, p) when the search is saved, and whether the window
    // replaces; each option alone catches one taken for another.
    const struct {
        const char* Options;
        bool Replacing;
    } cases[] = {{"", false}, {"c", false}, {"w", true}, {"r", false}, {"p", true}, {"cwrp", true}};
    for (const TWindow& w : windows)
        for (const auto& c : cases) {
            const QString on = QLatin1String(c.Options);
            SavedSearches().SetSavedFinds({});
            w.SetMode(c.Replacing);
            w.Find->setText(QStringLiteral("needle"));
            w.Replace->setText(QStringLiteral("pin"));
            for (int i = 0; i < 4; ++i)
                w.Options[i]->setProperty("checked", on.contains(QLatin1Char("cwrp"[i])));
            QAction* save = w.Menu->actions().value(0);
            ASSERT_TRUE(save && save->text() == QLatin1String("Save Search...")) << w.Name;
            save->trigger();
            ASSERT_EQ(SavedSearches().SavedFinds().size(), 1) << w.Name;
            EXPECT_EQ(SavedSearches().SavedFinds().first().HasReplace, c.Replacing)
                << w.Name << " / " << c.Options;

            // Everything changed, then the saved search chosen from the menu.
            w.Find->setText(QStringLiteral("other"));
            w.Replace->setText(QStringLiteral("kept"));
            for (QObject* o : w.Options)
                o->setProperty("checked", !o->property("checked").toBool());
            QAction* saved = action(w.Menu, SavedFindTagBase);
            ASSERT_NE(saved, nullptr) << w.Name;
            saved->trigger();
            EXPECT_EQ(w.Find->text(), QStringLiteral("needle")) << w.Name;
            EXPECT_EQ(w.Replace->text(),
                      c.Replacing ? QStringLiteral("pin") : QStringLiteral("kept"))
                << w.Name << " / " << c.Options;
            QString back;
            for (int i = 0; i < 4; ++i)
                if (w.Options[i]->property("checked").toBool())
                    back += QLatin1Char("cwrp"[i]);
            EXPECT_EQ(back, on) << w.Name;
        }
}

} // namespace
