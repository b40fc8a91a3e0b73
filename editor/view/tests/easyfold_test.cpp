// Code folding of the editor control: folds computed from the highlighter's tokens, carried
// over a new computation, cleared, toggled from the gutter, and the text kept exact by undo
// across them.
#include "editor/view/tests/foldtesting.h"

#include "editor/model/tests/testseeds.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

TEST(EasyFold, CollapseCodeFindsTheBlocksOfPhpAndHtml) {
    struct TCase {
        const char* Name;
        const char* Text;
        const char* Folds;
        const char* Shown;
        const char* Levels; // empty: not checked
    } cases[] = {
        // An outermost block starts closed, a block inside it open; a line keeps the level of
        // the innermost block holding it.
        {"nested", "<?php {\n{\n}\nx;\n}", "0+:4 1-:2", "#....", "00100"},
        {"class with methods",
         "<?php\nclass A {\n    function f() {\n        if ($x) { return \"{\"; } // {\n"
         "        return 1;\n    }\n}\n",
         "1+:6 2-:5", "##.....", ""},
        // Braces in comments and strings are other tokens.
        {"comments and strings", "<?php\n// {\n$s = \"{\";\n/* { */\n$t = '}';\n", "", "#####", ""},
        // An end token before any start changes nothing, not even the levels after it.
        {"stray end token", "<?php }\n{\n{\nx;\n}\n}", "1+:5 2-:4", "##....", "000110"},
        // A block closed on its own line, or never closed, folds nothing and is no fold.
        {"one-line block", "<?php\nfunction f() {\n  if ($a) { b(); }\n  c();\n}", "1+:4", "##...",
         ""},
        {"unclosed block", "<?php\nfunction f() {\n  x();\n", "", "###", ""},
        // Style sheet and script islands of a page fold by their own brace tokens.
        {"page islands",
         "<style>\np {\n  color: red;\n}\n</style>\n<script>\nfunction g() {\n"
         "  return {a: 1,\n    b: 2};\n}\n</script>\n",
         "1+:3 6+:9 7-:8", "##..###...#", ""},
    };
    for (const TCase& c : cases) {
        TFoldEditor f(QString::fromUtf8(c.Text));
        f.CollapseBraces();
        const TEasyStrings& s = f.Edit.Lines();
        EXPECT_EQ(FoldsOf(s), std::string(c.Folds)) << c.Name;
        EXPECT_EQ(ShownOf(s), std::string(c.Shown)) << c.Name;
        if (*c.Levels) {
            EXPECT_EQ(LevelsOf(s), std::string(c.Levels)) << c.Name;
        }
    }
}

TEST(EasyFold, TokenTextsKindsCaseAndThePreviousLine) {
    const char* const alt = "<?php\nIF ($a):\n  echo 1;\nEndIf;\n";
    const char* const allman = "<?php\nfunction f()\n{\n    return 1;\n}\n";
    struct TCase {
        const char* Name;
        const char* Text;
        QStringList Start, End;
        const char* Kind;
        bool CaseSensitive;
        bool UsePrevLine;
        const char* Folds;
    } cases[] = {
        {"keywords, any case", alt, {"if"}, {"endif"}, "tphpresword", false, false, "1+:3"},
        {"keywords, exact case", alt, {"if"}, {"endif"}, "tphpresword", true, false, ""},
        // A text that matches with a token of another kind opens nothing.
        {"another kind", alt, {"if"}, {"endif"}, "tphpsymbol", false, false, ""},
        // The block opens on the line before the brace, never before the first line.
        {"previous line", allman, {"{"}, {"}"}, "tphpsymbol", true, true, "1+:4"},
        {"previous of the first", "<?php {\nx;\n}", {"{"}, {"}"}, "tphpsymbol", true, true, "0+:2"},
        {"brace's own line", allman, {"{"}, {"}"}, "tphpsymbol", true, false, "2+:4"},
    };
    for (const TCase& c : cases) {
        TFoldEditor f(QString::fromLatin1(c.Text));
        const int kind = f.Kind(c.Kind);
        ASSERT_GE(kind, 0) << c.Kind;
        f.Edit.CollapseCode(c.Start, c.End, {}, {kind}, c.CaseSensitive, false, false,
                            c.UsePrevLine);
        EXPECT_EQ(FoldsOf(f.Edit.Lines()), std::string(c.Folds)) << c.Name;
    }
    // An entry beyond the kinds never matches; the first matching entry gives the fold text.
    TFoldEditor f(QString::fromLatin1("<?php\nif ($a) {\n  b();\n}\nfunction g() {\n  c();\n}"));
    const int symbol = f.Kind("tphpsymbol");
    f.Edit.CollapseCode({"{", "{"}, {"}", "}"}, {"{if}", "{fn}"}, {-1, symbol}, true, false, false,
                        false);
    EXPECT_EQ(FoldsOf(f.Edit.Lines()), "1+:3 4+:6");
    EXPECT_EQ(f.Edit.Lines().GetHiddenMark(1), QStringLiteral("{fn}"));
    f.Edit.CollapseCode({"{"}, {"}"}, {"{if}"}, {symbol, symbol}, true, false, false, false);
    EXPECT_EQ(f.Edit.Lines().GetHiddenMark(4), QStringLiteral("{if}"));
    f.Edit.CollapseCode({"{"}, {"}"}, {}, {}, true, false, false, false);
    EXPECT_EQ(FoldsOf(f.Edit.Lines()), "");
}

TEST(EasyFold, KeepCollapsingCarriesTheStatesOverARecomputation) {
    TFoldEditor f(QStringLiteral("<?php {\n{\n}\nx;\n{\ny;\n}\n}"));
    TEasyStrings& s = f.Edit.Lines();
    f.CollapseBraces();
    ASSERT_EQ(FoldsOf(s), "0+:7 1-:2 4-:6");
    // The user opens the outer block and closes the second inner one.
    f.Edit.DoGutterClick(0, TEasyGutterImages::CollapsedButton, 0);
    f.Edit.DoGutterClick(4, TEasyGutterImages::ExpandedButton, 0);
    ASSERT_EQ(FoldsOf(s), "0-:7 1-:2 4+:6");
    ASSERT_EQ(ShownOf(s), "#####..#");
    f.CollapseBraces(true);
    EXPECT_EQ(FoldsOf(s), "0-:7 1-:2 4+:6");
    EXPECT_EQ(ShownOf(s), "#####..#");
    // Without it every block takes its first state again.
    f.CollapseBraces(false);
    EXPECT_EQ(FoldsOf(s), "0+:7 1-:2 4-:6");
    EXPECT_EQ(ShownOf(s), "#.......");
}

TEST(EasyFold, TheSavedStatesAreFoundByLine) {
    TCollapsedList list;
    for (int line : {40, 7, 19, 3})
        list.AddItem(line, {istCollapsed});
    list.AddItem(19, {istExpanded}); // a line once
    ASSERT_EQ(list.Count(), 4);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(list[i - 1].Line, list[i].Line);
    int at = -1;
    ASSERT_TRUE(list.FindByKey(19, at));
    EXPECT_EQ(list[at].Line, 19);
    EXPECT_FALSE(list.FindByKey(20, at));
}

TEST(EasyFold, UpdateCaretOpensWhatHidesTheCaretAndScrollsToIt) {
    struct TCase {
        const char* Name;
        const char* Text;
        int CaretLine;
        bool Nested; // close the inner block first, keeping states over the computation
        const char* Shown;
    } cases[] = {
        {"in an outer block", "<?php {\n{\n}\nx;\n}", 3, false, "#####"},
        // The inner block hides the caret too: both open, and nothing else does.
        {"in a closed block inside a closed one", "<?php {\n{\n}\n{\nx;\ny;\n}\n}\n{\nz;\n}", 4,
         true, "##.######.."},
    };
    for (const TCase& c : cases) {
        TFoldEditor f(QString::fromLatin1(c.Text), QSize(420, 60));
        TEasyStrings& s = f.Edit.Lines();
        f.CollapseBraces();
        if (c.Nested) {
            f.Edit.DoGutterClick(0, TEasyGutterImages::CollapsedButton, 0);
            for (int i = 0; i < s.Count(); ++i)
                if (s.GetExpanded(i) && i > 0)
                    f.Edit.DoGutterClick(i, TEasyGutterImages::ExpandedButton, 0);
            f.Edit.DoGutterClick(0, TEasyGutterImages::ExpandedButton, 0);
        }
        // Placed without the document opening what hides it.
        f.Edit.EditSource()->SetDoNotExpandLinesAutomatically(true);
        f.Edit.SetCurrentPosition(QPoint(0, c.CaretLine));
        f.Edit.EditSource()->SetDoNotExpandLinesAutomatically(false);
        f.Edit.SetWindowLine(0);
        ASSERT_FALSE(s.GetLineVisible(c.CaretLine)) << c.Name;
        f.CollapseBraces(c.Nested, true);
        EXPECT_EQ(ShownOf(s), std::string(c.Shown)) << c.Name;
        EXPECT_TRUE(f.Edit.CaretLineVisible()) << c.Name;
    }
}

TEST(EasyFold, ACaretPlacedInNestedClosedBlocksOpensEachThatHidesIt) {
    TFoldEditor f(QStringLiteral("<?php {\n{\n}\n{\nx;\ny;\n}\n}\n{\nz;\n}"));
    TEasyStrings& s = f.Edit.Lines();
    f.CollapseBraces();
    f.Edit.DoGutterClick(0, TEasyGutterImages::CollapsedButton, 0);
    f.Edit.DoGutterClick(1, TEasyGutterImages::ExpandedButton, 0);
    f.Edit.DoGutterClick(3, TEasyGutterImages::ExpandedButton, 0);
    f.Edit.DoGutterClick(0, TEasyGutterImages::ExpandedButton, 0);
    ASSERT_EQ(FoldsOf(s), "0+:7 1+:2 3+:6 8+:10");
    ASSERT_EQ(ShownOf(s), "#.......#..");
    f.Edit.SetCurrentPosition(QPoint(1, 5));
    EXPECT_EQ(ShownOf(s), "##.######..");
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(1, 5));
}

TEST(EasyFold, WrappedRowsOfTheLinesShownAreCounted) {
    const QString longCall = QStringLiteral("    call($first, $second, $third, $fourth, $fifth);");
    TFoldEditor f(QStringLiteral("<?php\nfunction f() {\n") + longCall + u'\n' + longCall +
                      QStringLiteral("\n}\nfunction g() {\n") + longCall +
                      QStringLiteral("\n}\nend();"),
                  QSize(260, 300));
    TEasyEdit& e = f.Edit;
    e.SetWordWrap(true);
    (void)e.viewport()->grab(); // the window takes its size: the rows wrap at its width
    const int count = e.LineCount();
    std::vector<int> rows(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        rows[size_t(i)] = (i + 1 < count ? e.LineToDisplayLine(i + 1) : e.VisibleLineCount()) -
                          e.LineToDisplayLine(i);
    ASSERT_GT(rows[2], 1);
    auto expected = [&] {
        int n = 0;
        for (int i = 0; i < count; ++i)
            n += e.Lines().GetLineVisible(i) ? rows[size_t(i)] : 0;
        return n;
    };
    f.CollapseBraces();
    ASSERT_EQ(ShownOf(e.Lines()), "##...#..#");
    EXPECT_EQ(e.VisibleLineCount(), expected());
    e.DoGutterClick(1, TEasyGutterImages::CollapsedButton, 0);
    EXPECT_EQ(e.VisibleLineCount(), expected());
    EXPECT_EQ(e.DisplayLineToLine(e.LineToDisplayLine(3)), 3);
    e.UnCollapseCode();
    EXPECT_EQ(e.VisibleLineCount(), expected());
}

TEST(EasyFold, UnCollapseCodeShowsEveryLineAndKeepsTheFoldTexts) {
    TFoldEditor f(QStringLiteral("<?php {\n{\n}\n{\nx;\n}\n}"));
    TEasyStrings& s = f.Edit.Lines();
    const int symbol = f.Kind("tphpsymbol");
    f.Edit.CollapseCode({"{"}, {"}"}, {"[...]"}, {symbol}, true, false, false, false);
    ASSERT_EQ(ShownOf(s), "#......");
    int notices = 0;
    f.Edit.EditSource()->AddNotifier(
        [&](TCustomEasyEditSource*, TEasyNotice& N) {
            if (auto* c = std::get_if<TEasyChangeNotice>(&N))
                notices += c->States.Contains(csVisibleChanged);
        },
        &notices);
    f.Edit.UnCollapseCode();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(ShownOf(s), "#######");
    EXPECT_EQ(FoldsOf(s), "");
    EXPECT_EQ(LevelsOf(s), "0000000");
    EXPECT_EQ(s.HiddenLineCount(), 0);
    for (int i = 0; i < s.Count(); ++i)
        EXPECT_TRUE(s.GetVisible(i)) << i;
    EXPECT_EQ(s.GetHiddenMark(0), QStringLiteral("[...]"));
    EXPECT_EQ(s.GetHiddenMark(3), QStringLiteral("[...]"));
    EXPECT_EQ(f.Edit.VisibleLineCount(), 7);
    // Nothing folded: nothing to tell.
    f.Edit.UnCollapseCode();
    EXPECT_EQ(notices, 1);
    f.Edit.EditSource()->RemoveNotifier(&notices);
}

TEST(EasyFold, WithoutAHighlighterNothingChanges) {
    TFoldEditor f(QStringLiteral("<?php {\nx;\n}"));
    f.CollapseBraces();
    ASSERT_EQ(FoldsOf(f.Edit.Lines()), "0+:2");
    f.Edit.SetParser(nullptr);
    f.Edit.CollapseCode({"{"}, {"}"}, {}, {0}, true, true, false, false);
    EXPECT_EQ(FoldsOf(f.Edit.Lines()), "0+:2");
    EXPECT_EQ(f.Edit.CollapseLinesHighlighted, 0);
}

TEST(EasyFold, CollapseCodeCostsOnePassHoweverDeepTheNesting) {
    // Blocks nested N deep, then N blocks one after the other: the lines are highlighted and
    // given their flags once each, and every brace is compared with the one text of its kind.
    qint64 tests[2] = {0, 0};
    for (const int n : {500, 1000}) {
        QString text = QStringLiteral("<?php\n");
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("{\nx;\n");
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("}\n");
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("f() {\ny;\n}\n");
        TFoldEditor f(text);
        TEasyStrings& s = f.Edit.Lines();
        const qint64 moved = s.InVisibleLines().Moved();
        f.CollapseBraces();
        EXPECT_EQ(f.Edit.CollapseLinesHighlighted, s.Count()) << n;
        EXPECT_LE(f.Edit.CollapseLinesMarked, s.Count()) << n;
        tests[n / 1000] = f.Edit.CollapseTokenTests;
        EXPECT_LE(s.InVisibleLines().Moved() - moved, 2 * s.Count()) << n;
        // The deepest line has the level of its block, as far as a level goes.
        EXPECT_EQ(s.GetHiddenLevel(2 * n), std::min(n - 1, 255)) << n;
        const std::string shown = ShownOf(s);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '#'), 2 + n) << n;
    }
    EXPECT_EQ(tests[1], 2 * tests[0]);
}

TEST(EasyFold, ClosingABlockFromTheGutterTakesTheCaretOutOfIt) {
    TFoldEditor f(QStringLiteral("<?php\nfunction f() {\n    x();\n}\ntail();"));
    f.CollapseBraces();
    TEasyStrings& s = f.Edit.Lines();
    f.Edit.DoGutterClick(1, TEasyGutterImages::CollapsedButton, 0);
    ASSERT_EQ(ShownOf(s), "#####");
    f.Edit.SetCurrentPosition(QPoint(6, 2));
    f.Edit.DoGutterClick(1, TEasyGutterImages::ExpandedButton, 0);
    EXPECT_EQ(ShownOf(s), "##..#");
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(6, 1));
    // A caret below the block stays where it is.
    f.Edit.DoGutterClick(1, TEasyGutterImages::CollapsedButton, 0);
    f.Edit.SetCurrentPosition(QPoint(2, 4));
    f.Edit.DoGutterClick(1, TEasyGutterImages::ExpandedButton, 0);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(2, 4));
}

TEST(EasyFold, AClosedFoldStartThatGoesLeavesItsBlockShowing) {
    struct TCase {
        const char* Name;
        std::function<void(TEasyEdit&)> Edit;
        const char* Text;
    } cases[] = {
        {"joined to the line above",
         [](TEasyEdit& E) {
             E.SetCurrentPosition(QPoint(0, 2));
             E.KeyDown(8, 0); // Backspace
         },
         "<?php|x();if ($a) {|  b();|}|y();"},
        {"deleted with the line above",
         [](TEasyEdit& E) {
             E.SetSelection(QRect(QPoint(0, 1), QPoint(0, 3)), slStream);
             E.DeleteBlock();
         },
         "<?php|  b();|}|y();"},
    };
    for (const TCase& c : cases) {
        TFoldEditor f(QStringLiteral("<?php\nx();\nif ($a) {\n  b();\n}\ny();"));
        TEasyStrings& s = f.Edit.Lines();
        f.CollapseBraces();
        ASSERT_EQ(ShownOf(s), "###..#") << c.Name;
        c.Edit(f.Edit);
        EXPECT_EQ(s.ToStringList().join(u'|').toStdString(), std::string(c.Text)) << c.Name;
        EXPECT_EQ(ShownOf(s), std::string(s.Count(), '#')) << c.Name;
        EXPECT_EQ(f.Edit.VisibleLineCount(), s.Count()) << c.Name;
    }
}

TEST(EasyFold, ACollapsedLineShowsItsFoldTextOrThreeDots) {
    TFoldEditor f(QStringLiteral("<?php\nif ($a):\n  b();\nendif;\nwhile (1) {\n  c();\n}"));
    const int symbol = f.Kind("tphpsymbol");
    const int resword = f.Kind("tphpresword");
    // "if" opens a block with a fold text of its own; the brace one has none.
    f.Edit.CollapseCode({"if", "{"}, {"endif", "}"}, {QStringLiteral("[if]")}, {resword, symbol},
                        true, false, false, false);
    ASSERT_EQ(FoldsOf(f.Edit.Lines()), "1+:3 4+:6");
    QString text, fmt;
    f.Edit.GetPaintText(1, text, fmt);
    EXPECT_EQ(fmt, QStringLiteral("if ($a):[if]"));
    EXPECT_EQ(text, QStringLiteral("if ($a):    "));
    f.Edit.GetPaintText(4, text, fmt);
    EXPECT_EQ(fmt, QStringLiteral("while (1) {..."));
    EXPECT_EQ(text, QStringLiteral("while (1) {   "));
    // An open block shows its text alone.
    f.Edit.DoGutterClick(1, TEasyGutterImages::CollapsedButton, 0);
    f.Edit.GetPaintText(1, text, fmt);
    EXPECT_EQ(text, QStringLiteral("if ($a):"));
    EXPECT_TRUE(fmt.isEmpty());
}

TEST(EasyFold, UndoAcrossFoldsGivesTheTextBackExactly) {
    const QString original = QStringLiteral("<?php\n"
                                            "class A {\n"
                                            "    function f() {\n"
                                            "        return 1;\n"
                                            "    }\n"
                                            "    function g() {\n"
                                            "        return 2;\n"
                                            "    }\n"
                                            "}\n"
                                            "tail();");
    TFoldEditor f(original);
    TEasyEdit& e = f.Edit;
    TEasyStrings& s = e.Lines();
    f.CollapseBraces();
    const QStringList before = s.ToStringList();
    // Open the class, close the first method; type on the closed method's line, break the
    // open method's body, delete from inside the closed method to the end of the class.
    e.DoGutterClick(1, TEasyGutterImages::CollapsedButton, 0);
    e.DoGutterClick(2, TEasyGutterImages::ExpandedButton, 0);
    ASSERT_EQ(ShownOf(s), "###..#####");
    e.SetCurrentPosition(QPoint(18, 2));
    e.InsertTypedText(QStringLiteral(" // first"));
    e.SetCurrentPosition(QPoint(15, 6));
    e.KeyDown(13, 0); // Enter
    e.InsertTypedText(QStringLiteral("x();"));
    e.DoGutterClick(5, TEasyGutterImages::ExpandedButton, 0);
    e.SetSelection(QRect(QPoint(4, 3), QPoint(1, 9)), slStream);
    e.DeleteBlock();
    e.DoGutterClick(1, TEasyGutterImages::ExpandedButton, 0);
    ASSERT_NE(s.ToStringList(), before);
    const QStringList edited = s.ToStringList();
    while (e.CanUndo())
        e.Undo();
    EXPECT_EQ(s.ToStringList(), before);
    while (e.CanRedo())
        e.Redo();
    EXPECT_EQ(s.ToStringList(), edited);
}

namespace {

// A text of lines holding one brace or a statement each, and the folds its braces make:
// for each start line the last line of its block, outermost blocks closed, inner ones open.
struct TBraceText {
    QString Text;
    std::vector<int> Last;   // per line: the block's last line, -1 when the line starts none
    std::vector<int> Parent; // per line: the start line of the innermost block holding it
};

TBraceText RandomBraceText(QRandomGenerator& Rng, int Lines) {
    TBraceText t;
    t.Text = QStringLiteral("<?php");
    t.Last.assign(size_t(Lines) + 1, -1);
    t.Parent.assign(size_t(Lines) + 1, -1);
    std::vector<int> open;
    for (int i = 1; i <= Lines; ++i) {
        t.Parent[size_t(i)] = open.empty() ? -1 : open.back();
        const int r = int(Rng.bounded(10));
        if (r < 3) {
            t.Text += QStringLiteral("\nif ($a) {");
            open.push_back(i);
        } else if (r < 6) {
            t.Text += QStringLiteral("\n}");
            if (!open.empty()) {
                t.Last[size_t(open.back())] = i;
                open.pop_back();
            }
        } else {
            t.Text += QStringLiteral("\nx();");
        }
    }
    return t;
}

// Whether each line shows: no closed block above it holds it.
std::string NaiveShown(const TBraceText& T, const TEasyStrings& S) {
    std::string out;
    for (int i = 0; i < S.Count(); ++i) {
        bool shown = true;
        for (int p = T.Parent[size_t(i)]; p >= 0 && shown; p = T.Parent[size_t(p)])
            shown = !(T.Last[size_t(p)] >= 0 && S.GetCollapsed(p));
        out += shown ? '#' : '.';
    }
    return out;
}

} // namespace

TEST(EasyFold, RandomBraceTextsFoldAsTheirBracesPairAndStayConsistentWhenToggled) {
    for (const unsigned seed : TestSeeds(20)) {
        QRandomGenerator rng(seed);
        const TBraceText t = RandomBraceText(rng, 40 + int(rng.bounded(80)));
        TFoldEditor f(t.Text);
        TEasyEdit& e = f.Edit;
        TEasyStrings& s = e.Lines();
        f.CollapseBraces();
        // The fold starts are the braces that pair with one on a later line.
        QStringList expected;
        for (int i = 0; i < s.Count(); ++i)
            if (t.Last[size_t(i)] > i)
                expected << QString::number(i) + (t.Parent[size_t(i)] < 0 ? u'+' : u'-') + u':' +
                                QString::number(t.Last[size_t(i)]);
        ASSERT_EQ(FoldsOf(s), expected.join(u' ').toStdString()) << "seed " << seed;
        ASSERT_EQ(ShownOf(s), NaiveShown(t, s)) << "seed " << seed;
        // Toggled one by one (each toggle walks its own block), the lines shown agree with the
        // naive answer and with the whole document derived anew.
        std::vector<int> starts;
        for (int i = 0; i < s.Count(); ++i)
            if (s.GetExpanded(i) || s.GetCollapsed(i))
                starts.push_back(i);
        if (starts.empty())
            continue;
        for (int step = 0; step < 30; ++step) {
            const int line = starts[rng.bounded(quint32(starts.size()))];
            e.DoGutterClick(line,
                            s.GetCollapsed(line) ? TEasyGutterImages::CollapsedButton
                                                 : TEasyGutterImages::ExpandedButton,
                            0);
            const std::string shown = ShownOf(s);
            ASSERT_EQ(shown, NaiveShown(t, s)) << "seed " << seed << " step " << step;
            ASSERT_EQ(e.VisibleLineCount(), std::count(shown.begin(), shown.end(), '#'))
                << "seed " << seed;
            s.UpdateAllFoldVisibility();
            ASSERT_EQ(ShownOf(s), shown) << "seed " << seed << " step " << step;
        }
    }
}

TEST(EasyFold, RandomFoldsEditsAndUndosKeepTheRowsCountedAndTheTextExact) {
    // Toggles, typing, breaks, joins, deletions over several lines and undos in any order: the
    // rows the view counts agree with the lines displayed, and undoing everything gives the
    // text back.
    for (const unsigned seed : TestSeeds(60)) {
        QRandomGenerator rng(seed);
        const TBraceText t = RandomBraceText(rng, 30 + int(rng.bounded(30)));
        TFoldEditor f(t.Text);
        TEasyEdit& e = f.Edit;
        TEasyStrings& s = e.Lines();
        f.CollapseBraces();
        const QStringList original = s.ToStringList();
        for (int step = 0; step < 40; ++step) {
            const int line = int(rng.bounded(quint32(s.Count())));
            const bool shown = s.GetLineVisible(line);
            const char* what = nullptr;
            switch (rng.bounded(6)) {
            case 0:
                if (shown && (s.GetExpanded(line) || s.GetCollapsed(line))) {
                    e.DoGutterClick(line, s.GetCollapsed(line) ? 12 : 13, 0);
                    what = "toggle";
                }
                break;
            case 1:
                if (shown) {
                    e.SetCurrentPosition(QPoint(int(rng.bounded(4)), line));
                    e.InsertTypedText(QStringLiteral("z"));
                    what = "type";
                }
                break;
            case 2:
                if (shown) {
                    e.SetCurrentPosition(QPoint(2, line));
                    e.KeyDown(13, 0); // Enter
                    what = "break";
                }
                break;
            case 3:
                if (shown) {
                    e.SetCurrentPosition(QPoint(0, line));
                    e.KeyDown(8, 0); // Backspace: joins with the line above
                    what = "join";
                }
                break;
            case 4:
                if (e.CanUndo()) {
                    e.Undo();
                    what = "undo";
                }
                break;
            default:
                if (shown && line + 3 < s.Count()) {
                    e.SetSelection(QRect(QPoint(1, line), QPoint(1, line + 3)), slStream);
                    e.DeleteBlock();
                    what = "delete";
                }
                break;
            }
            if (!what)
                continue;
            const std::string rows = ShownOf(s);
            ASSERT_EQ(e.VisibleLineCount(), std::count(rows.begin(), rows.end(), '#'))
                << "seed " << seed << " step " << step << " " << what;
        }
        while (e.CanUndo())
            e.Undo();
        ASSERT_EQ(s.ToStringList(), original) << "seed " << seed;
    }
}
