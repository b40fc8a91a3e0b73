// Block-keyword matching: the pairing against a plain stack-walking model on random word
// sequences, PHP and HTML documents with the caret at various places, the words the painter
// colours, bracket matching kept to the caret's block, and the work a caret move costs.
#include "editor/view/easyblockmatch.h"
#include "editor/view/easyeditor.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tests/testseeds.h"
#include "editor/model/tools/schemedump.h"

#include <QImage>
#include <QRandomGenerator>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// ---- the model ------------------------------------------------------------------------------

bool Encloses(const std::vector<TEasySpecialWordItem>& W, int Open, int Close, QPoint C) {
    return TEasySpecialWordsList::PosIsLess(W[size_t(Open)], C, true) &&
           TEasySpecialWordsList::PosIsGreater(W[size_t(Close)], C, true);
}

struct TModelResult {
    int Open = -1, Close = -1;
    QPoint Open2{-1, -1}, Close2{-1, -1};
    std::vector<int> Invalid;
    std::vector<int> Intervals;
};

// The whole procedure, one pass over every word per caret: stacks searched from the top, the
// pair, the second pair, the unmatched words, then the balance walk for the intervals.
TModelResult ModelMatch(const std::vector<TEasySpecialWordItem>& W, QPoint C) {
    TModelResult r;
    const int n = int(W.size());
    bool after = false;
    for (const TEasySpecialWordItem& w : W)
        after = after || !TEasySpecialWordsList::PosIsLess(w, C, false) ||
                TEasySpecialWordsList::PosIsGreater(w, C, false);
    bool found = false, second = false;
    if (after) {
        std::vector<int> stacks[2], cand;
        for (int i = 0; i < n; ++i) {
            const TEasySpecialWordItem& w = W[size_t(i)];
            std::vector<int>& s = stacks[w.FDimension == 1 ? 0 : 1];
            if (w.FOpen) {
                s.push_back(i);
                continue;
            }
            if (stacks[0].empty() && stacks[1].empty()) {
                cand.push_back(i);
                continue;
            }
            int m = -1;
            for (int t = int(s.size()) - 1; t >= 0 && m < 0; --t)
                if (W[size_t(s[size_t(t)])].FEndtype == w.FStartType)
                    m = t;
            const int open = m >= 0 ? s[size_t(m)] : -1;
            const auto cut = [&] {
                for (size_t t = size_t(m) + 1; t < s.size(); ++t)
                    cand.push_back(s[t]);
                s.resize(size_t(m));
            };
            bool eligible = true;
            if (w.FDimension != 1 && !stacks[0].empty() && !s.empty() &&
                stacks[0].back() > s.back()) {
                eligible = false;
                if (!second && open >= 0 && Encloses(W, open, i, C)) {
                    second = true;
                    r.Open2 = W[size_t(open)].FPoint;
                    r.Close2 = w.FPoint;
                }
            }
            if (!found && open >= 0 && Encloses(W, open, i, C)) {
                if (eligible) {
                    found = true;
                    r.Open = open;
                    r.Close = i;
                }
                cut();
                continue;
            }
            if (open >= 0 && m == 0 && i == n - 1 && !Encloses(W, open, i, C)) {
                s.clear();
                continue;
            }
            if (open < 0)
                cand.push_back(i);
            else
                cut();
        }
        for (const std::vector<int>& s : stacks)
            cand.insert(cand.end(), s.begin(), s.end());
        std::sort(cand.begin(), cand.end());
        r.Invalid = cand;
    }
    std::vector<QPoint> pts;
    const int from = found ? r.Open : 0;
    const int to = found ? r.Close : n - 1;
    if (!found)
        pts.push_back(QPoint(0, 0));
    int b = 0;
    for (int k = from; k <= to && n > 0; ++k) {
        const TEasySpecialWordItem& w = W[size_t(k)];
        if (w.FOpen) {
            ++b;
            if ((!found && b == 1) || (found && (b == 2 || k == from)))
                pts.push_back(w.FPoint);
        } else {
            const int was = b;
            b = std::max(0, b - 1);
            if ((!found && was == 1 && b == 0) || (found && ((was == 2 && b == 1) || k == to)))
                pts.push_back(w.FPoint);
        }
    }
    if (!found)
        pts.push_back(QPoint(INT_MAX, INT_MAX));
    // A block left open before the end of the range does not cut the text after it off.
    if (pts.size() % 2 == 1)
        pts.erase(pts.end() - 2);
    if (!found && pts.size() == 2)
        pts.clear();
    for (const QPoint& p : pts) {
        r.Intervals.push_back(p.x());
        r.Intervals.push_back(p.y());
    }
    if (int(r.Intervals.size()) > TEasyBlockMatch::MaxIntervalInts)
        r.Intervals.clear();
    return r;
}

// ---- random words ---------------------------------------------------------------------------

struct TKind {
    quint16 Start, End, Dimension;
    bool Quiet;
};

// Tags that open and close themselves (markup), PHP tags, brackets and a kind of word of a
// dimension of its own, which shares the brackets' stack.
const TKind kKinds[] = {
    {1, 1, 1, false}, {2, 2, 1, false}, {9, 10, 1, true},   {3, 4, 2, false},
    {5, 6, 2, false}, {7, 8, 0, false}, {11, 12, 3, false},
};

TEasySpecialWordItem RandomWord(QRandomGenerator& R, QPoint At) {
    const TKind& k = kKinds[R.bounded(int(std::size(kKinds)))];
    TEasySpecialWordItem w;
    w.FPoint = w.FPointDrawCheck = At;
    w.FLength = 1 + R.bounded(4);
    w.FDimension = k.Dimension;
    w.FOpen = R.bounded(2) == 0;
    w.FStartType = k.Start == k.End || w.FOpen ? k.Start : k.End;
    w.FEndtype = k.End;
    w.FDontHighlightIfNotClosed = k.Quiet && w.FOpen;
    return w;
}

std::vector<TEasySpecialWordItem> RandomWords(QRandomGenerator& R, int Count, int Lines) {
    std::vector<TEasySpecialWordItem> words;
    QPoint at(R.bounded(3), 0);
    for (int i = 0; i < Count; ++i) {
        if (R.bounded(4) == 0) {
            at = QPoint(R.bounded(3), at.y() + 1 + R.bounded(std::max(Lines / 8, 1)));
        }
        words.push_back(RandomWord(R, at));
        // Words may touch: a caret between them belongs to both.
        at.rx() += words.back().FLength + R.bounded(3);
    }
    return words;
}

std::string Dump(const std::vector<int>& V) {
    std::string s;
    for (const int v : V)
        s += std::to_string(v) + " ";
    return s;
}

// ---- documents ------------------------------------------------------------------------------

// Block words as the program registers them for markup and PHP: tag names both ways at the
// markup level, the PHP tags there too, the brackets of PHP code a level below.
void DefineWords(TCustomEasyEditSource& Doc, bool Php) {
    for (const char* tag : {"html", "body", "div", "p", "span", "ul", "li", "b", "i"})
        Doc.AddSpecialSearchWord(QString::fromLatin1(tag), QStringLiteral("tresword"), 3, 0, 1,
                                 true, true, false);
    if (Php) {
        const int end = Doc.AddSpecialSearchWord(QStringLiteral("?>"), QStringLiteral("tphptag"), 2,
                                                 0, 1, true, true, false);
        for (const char* open : {"<?php", "<?"})
            Doc.AddSpecialSearchWord(QString::fromLatin1(open), QStringLiteral("tphptag"), 4,
                                     quint16(end), 1, true, true, false);
        for (const char* pair : {"{}", "[]", "()"}) {
            const int close =
                Doc.AddSpecialSearchWord(QString(QLatin1Char(pair[1])),
                                         QStringLiteral("tphpsymbol"), 2, 0, 2, false, true, false);
            Doc.AddSpecialSearchWord(QString(QLatin1Char(pair[0])), QStringLiteral("tphpsymbol"), 1,
                                     quint16(close), 2, false, true, false);
        }
    }
    Doc.SetNeedSpecialWords(true);
}

struct TDocFixture {
    TEasyEditorParser Parser;
    TEasyEdit Edit;
    TDocFixture(const char* Scheme, const QString& Text, bool SpecialWords = true,
                bool Brackets = false) {
        Edit.resize(640, 400);
        EXPECT_TRUE(SchemeDumpLoad(Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/") +
                                               QString::fromLatin1(Scheme)));
        Edit.SetParser(&Parser);
        DefineWords(*Edit.EditSource(), QByteArray(Scheme).startsWith("PHP"));
        TEasyEditorOptions2 o2 = Edit.Options2();
        o2.Set(eoHighlightSpecialWords, SpecialWords);
        Edit.SetOptions2(o2);
        TEasyEditorOptions o = Edit.Options();
        o.Set(eoHighlightBrackets, Brackets);
        Edit.SetOptions(o);
        Edit.Lines().SetText(Text);
    }
    ~TDocFixture() { Edit.SetParser(nullptr); }

    // The text of a shown word, with its line and column: "div@2,1".
    std::string Word(int K) const {
        if (K < 0)
            return "-";
        const TEasySpecialWordItem& w = Edit.SpecialWordsDisplayed()[size_t(K)];
        return Edit.Lines().Get(w.FPoint.y()).mid(w.FPoint.x(), w.FLength).toStdString() + "@" +
               std::to_string(w.FPoint.y()) + "," + std::to_string(w.FPoint.x());
    }
    std::string Pair() const {
        return Word(Edit.SpecialWordStart()) + " " + Word(Edit.SpecialWordEnd());
    }
    std::string Unmatched() const {
        std::string s;
        for (const int k : Edit.SpecialWordsInvalid())
            s += Word(k) + " ";
        return s;
    }
};

const QString kHtml = QStringLiteral("<html>\n"              // 0
                                     "<body>\n"              // 1
                                     "<div class=\"a\">\n"   // 2
                                     "  <p>one\n"            // 3
                                     "  <span>two</span>\n"  // 4
                                     "</div>\n"              // 5
                                     "<ul><li>x</ul></li>\n" // 6
                                     "</body>\n"             // 7
                                     "</html>");             // 8

const QString kPhp = QStringLiteral("<?php\n"                  // 0
                                    "function f($a) {\n"       // 1
                                    "    if ($a) {\n"          // 2
                                    "        return [1, 2];\n" // 3
                                    "    }\n"                  // 4
                                    "}\n"                      // 5
                                    "?>\n"                     // 6
                                    "<b>text</b>\n"            // 7
                                    "<?php if ($x) { ?>\n"     // 8
                                    "<i>in</i>\n"              // 9
                                    "<?php } ?>");             // 10

} // namespace

// ---- the pairing ------------------------------------------------------------------------------

// The pairs made once per index answer every caret exactly as walking the whole index for that
// caret does: pair, second pair, unmatched words and intervals.
TEST(EasyBlockMatch, AgreesWithAWalkOverTheWholeIndexForEveryCaret) {
    for (const unsigned seed : TestSeeds(6)) {
        QRandomGenerator rnd(seed);
        for (int doc = 0; doc < 400; ++doc) {
            const std::vector<TEasySpecialWordItem> words =
                RandomWords(rnd, rnd.bounded(doc % 10 == 0 ? 200 : 40), 30);
            TEasyBlockMatch match;
            match.Build(words);
            const int lastLine = words.empty() ? 0 : words.back().FPoint.y();
            for (int k = 0; k < 25; ++k) {
                QPoint c(rnd.bounded(30), rnd.bounded(lastLine + 2));
                // Carets on the words' edges are where the rules differ.
                if (!words.empty() && rnd.bounded(2) == 0) {
                    const TEasySpecialWordItem& w = words[size_t(rnd.bounded(int(words.size())))];
                    c = w.FPoint + QPoint(rnd.bounded(w.FLength + 1), 0);
                }
                const TModelResult want = ModelMatch(words, c);
                const TEasyBlockMatchResult got = match.Match(words, c);
                std::vector<int> invalid;
                match.Invalid(got, invalid);
                const std::string where = "seed " + std::to_string(seed) + " document " +
                                          std::to_string(doc) + " caret " + std::to_string(c.x()) +
                                          "," + std::to_string(c.y());
                ASSERT_EQ(got.Open, want.Open) << where;
                ASSERT_EQ(got.Close, want.Close) << where;
                ASSERT_EQ(got.Open2, want.Open2) << where;
                ASSERT_EQ(got.Close2, want.Close2) << where;
                ASSERT_EQ(Dump(invalid), Dump(want.Invalid)) << where;
                ASSERT_EQ(Dump(match.Intervals(words, got)), Dump(want.Intervals)) << where;
            }
        }
    }
}

// Hand-made sequences for the rules the random words meet only by chance.
TEST(EasyBlockMatch, DimensionsNestOnTheirOwnAndCrossingBracketsAreTheSecondPair) {
    // Words as (kind, open) of length 1 at columns 2, 5, 8, ...; kinds index kKinds.
    // clang-format off
    struct Case {
        const char* Name;
        std::vector<std::pair<int, bool>> Words;
        int Caret; // column
        int Open, Close;
        int Open2, Close2; // word indexes, -1 for none
        std::vector<int> Invalid;
    } cases[] = {
        {"the innermost of two nested pairs",
         {{0, true}, {1, true}, {1, false}, {0, false}},
         7, 1, 2, -1, -1, {}},
        {"a tag pair inside brackets is matched on its own",
         {{3, true}, {0, true}, {0, false}, {3, false}},
         7, 1, 2, -1, -1, {}},
        {"after the tag closed the brackets enclose the caret",
         {{3, true}, {0, true}, {0, false}, {3, false}},
         10, 0, 3, -1, -1, {}},
        {"brackets crossing a markup block opened inside them are only the second pair",
         {{3, true}, {0, true}, {3, false}, {1, true}, {1, false}},
         7, -1, -1, 0, 2, {1}},
        {"a closing word with no opening word",
         {{0, false}, {1, true}, {1, false}},
         7, 1, 2, -1, -1, {0}},
        {"a word of dimension 0 waits with the brackets",
         {{5, true}, {3, true}, {5, false}, {3, false}},
         7, 0, 2, -1, -1, {1, 3}},
        {"the last word drops what is still open in its block when the caret is outside",
         {{0, true}, {1, true}, {0, false}},
         0, -1, -1, -1, -1, {}},
        {"... and shows it when the caret is inside",
         {{0, true}, {1, true}, {0, false}},
         7, 0, 2, -1, -1, {1}},
        {"a caret after the last word shows nothing",
         {{0, true}, {1, true}},
         12, -1, -1, -1, -1, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<TEasySpecialWordItem> words;
        for (size_t i = 0; i < c.Words.size(); ++i) {
            const TKind& k = kKinds[c.Words[i].first];
            TEasySpecialWordItem w;
            w.FPoint = w.FPointDrawCheck = QPoint(2 + int(i) * 3, 0);
            w.FLength = 1;
            w.FDimension = k.Dimension;
            w.FOpen = c.Words[i].second;
            w.FStartType = k.Start == k.End || w.FOpen ? k.Start : k.End;
            w.FEndtype = k.End;
            words.push_back(w);
        }
        TEasyBlockMatch match;
        match.Build(words);
        const TEasyBlockMatchResult r = match.Match(words, QPoint(c.Caret, 0));
        EXPECT_EQ(r.Open, c.Open) << c.Name;
        EXPECT_EQ(r.Close, c.Close) << c.Name;
        EXPECT_EQ(r.Open2.x(), c.Open2 < 0 ? -1 : 2 + c.Open2 * 3) << c.Name;
        EXPECT_EQ(r.Close2.x(), c.Close2 < 0 ? -1 : 2 + c.Close2 * 3) << c.Name;
        std::vector<int> invalid;
        match.Invalid(r, invalid);
        EXPECT_EQ(Dump(invalid), Dump(c.Invalid)) << c.Name;
    }
}

// ---- documents ------------------------------------------------------------------------------

TEST(EasyBlockMatchView, PhpAndHtmlShowThePairRoundTheCaretAndTheUnmatchedWords) {
    // clang-format off
    struct Case {
        const char* Name;
        const char* Scheme;
        QString Text;
        QPoint Caret; // display column, line
        std::string Pair, Unmatched;
    } cases[] = {
        {"inside the innermost element", "HTMLParser.dat", kHtml, {9, 4},
         "span@4,3 span@4,13", "p@3,3 li@6,5 li@6,16 "},
        {"an unclosed element is passed over", "HTMLParser.dat", kHtml, {6, 3},
         "div@2,1 div@5,2", "p@3,3 li@6,5 li@6,16 "},
        {"on the opening tag name", "HTMLParser.dat", kHtml, {2, 2}, "div@2,1 div@5,2",
         "p@3,3 li@6,5 li@6,16 "},
        {"right after the closing tag name", "HTMLParser.dat", kHtml, {5, 5}, "div@2,1 div@5,2",
         "p@3,3 li@6,5 li@6,16 "},
        {"a list item cut off by its list's end", "HTMLParser.dat", kHtml, {8, 6},
         "ul@6,1 ul@6,11", "p@3,3 li@6,5 li@6,16 "},
        {"between the blocks of the body", "HTMLParser.dat", kHtml, {0, 6}, "body@1,1 body@7,2",
         "p@3,3 li@6,5 li@6,16 "},
        {"before every word", "HTMLParser.dat", kHtml, {0, 0}, "- -", "p@3,3 li@6,5 li@6,16 "},
        {"after every word", "HTMLParser.dat", kHtml, {7, 8}, "- -", ""},
        {"the brackets of an array", "PHPParser.dat", kPhp, {17, 3}, "[@3,15 ]@3,20", ""},
        {"the block of an if", "PHPParser.dat", kPhp, {8, 3}, "{@2,12 }@4,4", ""},
        {"a condition's parentheses", "PHPParser.dat", kPhp, {9, 2}, "(@2,7 )@2,10", ""},
        {"markup between PHP blocks", "PHPParser.dat", kPhp, {5, 7}, "b@7,1 b@7,9", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        TDocFixture f(c.Scheme, c.Text);
        f.Edit.SetCurrentPosition(c.Caret);
        EXPECT_EQ(f.Pair(), c.Pair) << c.Name;
        EXPECT_EQ(f.Unmatched(), c.Unmatched) << c.Name;
    }
}

// The words still open when the last word closes the outermost element (end tags a markup
// document may leave out) are shown only while the caret is inside that element.
TEST(EasyBlockMatchView, EndTagsLeftOutShowOnlyFromInsideTheClosedElement) {
    const QString text = QStringLiteral("<html>\n<body>\n<p>text\n</html>");
    // clang-format off
    struct Case {
        const char* Name;
        QPoint Caret;
        std::string Pair, Unmatched;
    } cases[] = {
        {"inside", {2, 2}, "html@0,1 html@3,2", "body@1,1 p@2,1 "},
        {"before the element", {0, 0}, "- -", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        TDocFixture f("HTMLParser.dat", text);
        f.Edit.SetCurrentPosition(c.Caret);
        EXPECT_EQ(f.Pair(), c.Pair) << c.Name;
        EXPECT_EQ(f.Unmatched(), c.Unmatched) << c.Name;
    }
}

// What the painter is told and what it paints: the pair in BlockMatchColor, unmatched words in
// BlockMatchErrorColor, other words as they are.
TEST(EasyBlockMatchView, ThePainterColoursThePairAndTheUnmatchedWords) {
    TDocFixture f("HTMLParser.dat", kHtml);
    TEasyEdit& e = f.Edit;
    e.SetCurrentPosition(QPoint(9, 4));
    // clang-format off
    struct Case {
        const char* Name;
        int Line, From, To;
        std::vector<std::pair<int, int>> Ranges; // 1-based columns [From, To)
        int PairA, PairB;
    } cases[] = {
        {"the pair on one row", 4, 0, 40, {{4, 8}, {14, 18}}, 0, 1},
        {"a stretch the opening word reaches into", 4, 5, 12, {{4, 8}}, 0, -1},
        {"a stretch between the words", 4, 8, 12, {}, -1, -1},
        {"unmatched words", 6, 0, 40, {{6, 8}, {17, 19}}, -1, -1},
        {"a row without coloured words", 2, 0, 40, {}, -1, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<TEasyColumnRange> r;
        int a = 0, b = 0;
        e.GetBlockWordRanges(c.Line, c.From, c.To, r, a, b);
        std::vector<std::pair<int, int>> got;
        for (const TEasyColumnRange& x : r)
            got.emplace_back(x.From, x.To);
        EXPECT_EQ(got, c.Ranges) << c.Name;
        EXPECT_EQ(a, c.PairA) << c.Name;
        EXPECT_EQ(b, c.PairB) << c.Name;
    }

    e.show();
    const QImage img = e.viewport()->grab().toImage();
    const int cw = e.Painter().GetDefaultCharWidth();
    const int lh = e.Painter().GetDefaultLineHeight();
    const auto cell = [&](int Col, int Row) {
        return img.pixelColor(e.GetTextLeft() + Col * cw, Row * lh + 1);
    };
    const QColor match = EasyToQColor(e.Colors().BlockMatchColor(), &e.palette());
    const QColor error = EasyToQColor(e.Colors().BlockMatchErrorColor(), &e.palette());
    EXPECT_EQ(cell(3, 4), match) << "the opening word";
    EXPECT_EQ(cell(16, 4), match) << "the closing word";
    EXPECT_EQ(cell(3, 3), error) << "an unclosed element";
    EXPECT_NE(cell(1, 2), match) << "another pair";
    EXPECT_NE(cell(1, 2), error) << "another pair";
}

// Bracket matching stays in the block of the caret: a bracket in another element is no partner,
// even right after the caret came from that element.
TEST(EasyBlockMatchView, BracketMatchingStaysInTheCaretsBlock) {
    const QString html = QStringLiteral("<div>(a)(</div>\n<p>x)</p>");
    const QPoint none(-1, -1);
    // clang-format off
    struct Case {
        const char* Name;
        const char* Scheme;
        QString Text;
        bool Words;
        QPoint From, Caret, Open, Close;
    } cases[] = {
        {"a bracket of another element", "HTMLParser.dat", html, true, {6, 0}, {4, 1}, none,
         none},
        {"the same without block words", "HTMLParser.dat", html, false, {6, 0}, {4, 1}, {8, 0},
         {4, 1}},
        {"the brackets of the caret's element", "HTMLParser.dat", html, true, {0, 1}, {6, 0},
         {5, 0}, {7, 0}},
        {"a partner in another element", "HTMLParser.dat", html, true, {0, 1}, {9, 0}, none,
         none},
        // The PHP block's braces cross the markup between the PHP tags: the bracket pair comes
        // from the block words.
        {"braces round markup", "PHPParser.dat", kPhp, true, {0, 0}, {4, 9}, {14, 8}, {6, 10}},
    };
    // clang-format on
    for (const Case& c : cases) {
        TDocFixture f(c.Scheme, c.Text, true, true);
        if (!c.Words)
            f.Edit.EditSource()->ClearSpecialSearchWords();
        f.Edit.SetCurrentPosition(c.From);
        f.Edit.SetCurrentPosition(c.Caret);
        EXPECT_EQ(f.Edit.OpenBracket(), c.Open) << c.Name;
        EXPECT_EQ(f.Edit.CloseBracket(), c.Close) << c.Name;
    }
}

// Words deleted or changed without a caret move (another view's edit, words cleared) are shown
// as they now are.
TEST(EasyBlockMatchView, TheHighlightFollowsTheIndexWithoutACaretMove) {
    TDocFixture f("HTMLParser.dat", QStringLiteral("<div>\n<b>x</b>\n</div>"));
    TEasyEdit other;
    other.SetEditSource(f.Edit.EditSource());
    TEasyEditorOptions2 o2 = other.Options2();
    o2.Include(eoHighlightSpecialWords);
    other.SetOptions2(o2);
    other.SetCurrentPosition(QPoint(0, 1));
    f.Edit.SetCurrentPosition(QPoint(4, 1));
    EXPECT_EQ(f.Pair(), "b@1,1 b@1,6");
    ASSERT_GE(other.SpecialWordStart(), 0);

    // The other view deletes the closing div: this view's div is left without a partner.
    other.SetCurrentPosition(QPoint(0, 2));
    other.SetSelection(QRect(QPoint(0, 2), QPoint(6, 2)), slStream);
    other.DeleteBlock();
    EXPECT_EQ(f.Pair(), "b@1,1 b@1,6");
    EXPECT_EQ(f.Unmatched(), "div@0,1 ");

    // Words cleared by the document go at its next notice.
    f.Edit.EditSource()->ClearSpecialSearchWords();
    f.Edit.EditSource()->SetLineStyle(0, 1);
    EXPECT_TRUE(f.Edit.SpecialWordsDisplayed().empty());
    EXPECT_TRUE(other.SpecialWordsDisplayed().empty());
    other.SetEditSource(nullptr);
}

TEST(EasyBlockMatchView, ADocumentOfMoreThan300000LinesGetsNoBlockKeywordColouring) {
    QString text = QStringLiteral("<div>x");
    text += QString(TCustomEasyEdit::BlockMatchMaxLines - 1, QLatin1Char('\n')) + u'y';
    TDocFixture f("HTMLParser.dat", text);
    ASSERT_EQ(f.Edit.LineCount(), TCustomEasyEdit::BlockMatchMaxLines);
    // A text this long is highlighted in the background first: the caret move itself leaves
    // it to that pass (and shows nothing meanwhile), which matches once it is done.
    const qint64 before = f.Edit.EditSource()->HighlightedLineCount();
    f.Edit.SetCurrentPosition(QPoint(0, 0));
    EXPECT_LE(f.Edit.EditSource()->HighlightedLineCount() - before,
              TCustomEasyEdit::BlockMatchParseBudget);
    EXPECT_EQ(f.Unmatched(), "");
    ASSERT_TRUE(f.Edit.BackgroundParseRunning());
    while (f.Edit.BackgroundParseRunning())
        QCoreApplication::processEvents();
    EXPECT_EQ(f.Unmatched(), "div@0,1 ");
    f.Edit.Lines().Add(QString());
    ASSERT_EQ(f.Edit.LineCount(), TCustomEasyEdit::BlockMatchMaxLines + 1);
    f.Edit.SetCurrentPosition(QPoint(1, 0));
    EXPECT_TRUE(f.Edit.SpecialWordsDisplayed().empty());
}

// ---- cost ---------------------------------------------------------------------------------------

// With 100000 words a caret move looks at the words round the caret, not at the index.
TEST(EasyBlockMatch, ACaretMoveLooksAtTheWordsRoundTheCaret) {
    // <body>, 25 times <div> with 1000 times { <i> </i> } in it </div>, </body>: 100052 words,
    // a line for each group.
    std::vector<TEasySpecialWordItem> words;
    const auto add = [&](int Kind, bool Open, int Line, int Col) {
        const TKind& k = kKinds[Kind];
        TEasySpecialWordItem w;
        w.FPoint = w.FPointDrawCheck = QPoint(Col, Line);
        w.FLength = 1;
        w.FDimension = k.Dimension;
        w.FOpen = Open;
        w.FStartType = k.Start == k.End || Open ? k.Start : k.End;
        w.FEndtype = k.End;
        words.push_back(w);
    };
    int line = 0;
    add(0, true, line++, 0);
    for (int d = 0; d < 25; ++d) {
        add(1, true, line++, 0);
        for (int i = 0; i < 1000; ++i) {
            add(3, true, line, 0);
            add(1, true, line, 2);
            add(1, false, line, 6);
            add(3, false, line++, 8);
        }
        add(1, false, line++, 0);
    }
    add(0, false, line, 0);
    TEasyBlockMatch match;
    match.Build(words);
    // clang-format off
    struct Case {
        const char* Name;
        QPoint Caret;
        int Open; // word index
        int IntervalInts;
        qint64 MaxSteps;
    } cases[] = {
        {"inside an inner pair", {4, 1502}, 4003 + 1 + 498 * 4 + 1, 4, 100},
        {"between the blocks of the body", {3, 1002}, 0, 4 * 26, 2000},
        {"on the first word", {0, 0}, 0, 4 * 26, 2000},
    };
    // clang-format on
    for (const Case& c : cases) {
        match.Steps = 0;
        const TEasyBlockMatchResult r = match.Match(words, c.Caret);
        EXPECT_EQ(int(match.Intervals(words, r).size()), c.IntervalInts) << c.Name;
        EXPECT_EQ(r.Open, c.Open) << c.Name;
        EXPECT_LE(match.Steps, c.MaxSteps) << c.Name;
    }
    EXPECT_EQ(match.Builds, 1);
}

// The words are paired again only when the index changed.
TEST(EasyBlockMatchView, CaretMovesAndTypingBesideTheWordsDoNotPairThemAgain) {
    TDocFixture f("HTMLParser.dat", kHtml);
    TEasyEdit& e = f.Edit;
    e.SetCurrentPosition(QPoint(9, 4));
    const qint64 builds = e.BlockMatch().Builds;
    for (int line = 0; line < e.LineCount(); ++line)
        e.SetCurrentPosition(QPoint(3, line));
    EXPECT_EQ(e.BlockMatch().Builds, builds) << "caret moves";
    e.SetCurrentPosition(QPoint(8, 3));
    e.InsertTypedText(QStringLiteral("abc"));
    EXPECT_EQ(e.BlockMatch().Builds, builds) << "typed after the last word of a line";
    e.SetCurrentPosition(QPoint(0, 3));
    e.InsertTypedText(QStringLiteral(" "));
    EXPECT_EQ(e.BlockMatch().Builds, builds + 1) << "a word moved";
    EXPECT_EQ(f.Unmatched(), "p@3,4 li@6,5 li@6,16 ");
}
