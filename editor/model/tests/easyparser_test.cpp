#include "editor/model/easyparser.h"
#include "editor/model/easyregexpr.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs of a line as "token:text" pieces, neighbouring runs of one token joined.
QString Runs(const TEasyParser& p, const QString& line, TEasyParserLineState& state) {
    std::vector<TEasyTokenRun> runs;
    p.HighlightLine(line, state, &runs);
    QStringList parts;
    for (size_t k = 0; k < runs.size();) {
        size_t j = k;
        while (j + 1 < runs.size() && runs[j + 1].Token == runs[k].Token)
            ++j;
        const int end = runs[j].Start + runs[j].Length;
        const int t = runs[k].Token;
        const QString name = t >= 0 && t < p.Tokens().size() ? p.Tokens()[t] : QString::number(t);
        parts.append(name + u':' + line.mid(runs[k].Start, end - runs[k].Start));
        k = j + 1;
    }
    return parts.join(u'|');
}

QString Runs(const TEasyParser& p, const QString& line) {
    TEasyParserLineState state = p.InitialLineState();
    return Runs(p, line, state);
}

std::unique_ptr<TEasyParser> Scheme(const QString& text) {
    auto p = std::make_unique<TEasyParser>();
    p->SetRulesText(text);
    return p;
}

TEST(EasyParserCompile, ReadsHeadersStatesTokensAndBlocks) {
    auto p = Scheme(QStringLiteral("// Language: Test lang\n"
                                   "// Copyright (c) Someone\n"
                                   "//www.example.org\n"
                                   "// write to someone@example.org\n"
                                   "State=s1\n"
                                   "State=s2 , casesensitive\n"
                                   "Token=tnone\n"
                                   "Token=Keyword Reserved words {Reserved words}\n"
                                   "Delimiters=;,\n"
                                   "s1 [a-z]+ s1 Keyword\n"
                                   "Token=tother\n"
                                   "s1 [0-9]+ s1 tother\n"
                                   "// Numbers\n"
                                   "s1 \\#+ s1 tother\n"));
    EXPECT_EQ(p->Language(), QStringLiteral("Test lang"));
    EXPECT_EQ(p->Copyright(), QStringLiteral("(c) Someone"));
    EXPECT_EQ(p->WWW(), QStringLiteral("www.example.org"));
    EXPECT_EQ(p->EMail(), QStringLiteral(" write to someone@example.org"));
    EXPECT_EQ(p->States(), QStringList({"s1", "s2"}));
    EXPECT_FALSE(p->StateCaseSensitive(0));
    EXPECT_TRUE(p->StateCaseSensitive(1)); // the comma part is compared ignoring case
    EXPECT_TRUE(p->CaseSensitive());
    EXPECT_EQ(p->Tokens(), QStringList({"tnone", "Keyword", "tother"}));
    EXPECT_EQ(p->Descriptions(), QStringList({"tnone=", "Keyword=Reserved words", "tother="}));
    EXPECT_EQ(p->Delimiters(), QStringLiteral(";,"));
    EXPECT_EQ(p->GetStyleCount(), 3);
    EXPECT_EQ(p->GetStyleByName(QStringLiteral("KEYWORD")), 1);
    EXPECT_EQ(p->GetStyleByName(QStringLiteral("nothing")), -1);
    // A token line's braces name the block of the rules after it; a comment line names one
    // too, and a token line without braces clears it.
    const TEasyParserState* s1 = p->ParserState(0);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->Blocks(), QStringList({"Reserved words", "", "Numbers"}));
    EXPECT_TRUE(p->CompileError().isEmpty());
}

TEST(EasyParserCompile, DropsRulesItCannotPlaceAndSaysWhy) {
    auto p = Scheme(QStringLiteral("State=a\n"
                                   "Token=t0\n"
                                   "Token=t1\n"
                                   "a x b t1\n" // b is declared below: dropped
                                   "State=b\n"
                                   " a y a t1\n"                  // starts with a blank: dropped
                                   "\ta z a t1 SaveState extra\n" // tab trimmed, 6th field ignored
                                   "casesensitive\n" // lower case: a rule line, dropped
                                   "a w a tmissing\n"
                                   "\n"));
    EXPECT_EQ(Runs(*p, QStringLiteral("x")), QStringLiteral("t0:x"));
    EXPECT_EQ(Runs(*p, QStringLiteral("y")), QStringLiteral("t0:y"));
    EXPECT_EQ(Runs(*p, QStringLiteral("z")), QStringLiteral("t1:z"));
    EXPECT_FALSE(p->CaseSensitive());
    const auto& messages = p->CompileMessages();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0].Line, 4);
    EXPECT_FALSE(messages[0].Error);
    EXPECT_TRUE(messages[0].Text.contains(QStringLiteral("\"b\"")));
    EXPECT_EQ(messages[1].Line, 6);
    EXPECT_EQ(messages[2].Line, 8);
    EXPECT_EQ(messages[3].Line, 9);
    EXPECT_TRUE(p->CompileError().isEmpty()); // dropped rules are warnings, not errors
}

TEST(EasyParserCompile, ReportsTheFirstBadPatternWithItsLineAndKeepsTheRest) {
    auto p = Scheme(QStringLiteral("State=a\n"
                                   "Token=t0\n"
                                   "Token=t1\n"
                                   "a [] a t1\n"
                                   "a {x a t1\n"
                                   "a q a t1\n"));
    EXPECT_EQ(p->CompileErrorLine(), 4);
    EXPECT_EQ(p->CompileError(), QStringLiteral("Line 4: [] is invalid mask at (2)"));
    ASSERT_EQ(p->CompileMessages().size(), 2);
    EXPECT_EQ(p->CompileMessages()[1].Line, 5);
    EXPECT_EQ(Runs(*p, QStringLiteral("q")), QStringLiteral("t1:q")); // later lines compiled
    p->SetRulesText(QStringLiteral("State=a\nToken=t0\na q a t0\n"));
    EXPECT_TRUE(p->CompileError().isEmpty());
    EXPECT_EQ(p->CompileErrorLine(), -1);
}

TEST(EasyParserTokenizer, LiteralWordsMatchWholeWordRuns) {
    auto p = Scheme(QStringLiteral("State=a\n"
                                   "Token=t0\n"
                                   "Token=kw\n"
                                   "Token=ph\n"
                                   "a 'echo' a kw\n"
                                   "a 'beta-x' a kw\n"
                                   "a 'else if' a ph\n"
                                   "a 'else if (' a ph\n"
                                   "a 'else foo' a kw\n"
                                   "a '&&' a kw\n"
                                   "a 'ECHO' a ph\n")); // the later definition wins
    EXPECT_EQ(Runs(*p, QStringLiteral("echo echoes Echo")),
              QStringLiteral("ph:echo|t0: echoes |ph:Echo"));
    EXPECT_EQ(Runs(*p, QStringLiteral("beta-x beta")), QStringLiteral("kw:beta-x|t0: beta"));
    // The longest phrase that matches, also past a sibling phrase that does not.
    EXPECT_EQ(Runs(*p, QStringLiteral("else if (x")), QStringLiteral("ph:else if (|t0:x"));
    EXPECT_EQ(Runs(*p, QStringLiteral("else if x")), QStringLiteral("ph:else if|t0: x"));
    EXPECT_EQ(Runs(*p, QStringLiteral("else foo")), QStringLiteral("kw:else foo"));
    // A phrase never ends inside a word, also at the end of the line.
    EXPECT_EQ(Runs(*p, QStringLiteral("else ifx")), QStringLiteral("t0:else ifx"));
    // Literal look-up starts only on a word character.
    EXPECT_EQ(Runs(*p, QStringLiteral("&&")), QStringLiteral("t0:&&"));
}

TEST(EasyParserTokenizer, PatternOrderBucketsAndFallback) {
    auto p = Scheme(QStringLiteral("State=a\n"
                                   "Token=t0\n"
                                   "Token=first\n"
                                   "Token=second\n"
                                   "Token=neg\n"
                                   "Token=alt\n"
                                   "a x[a-z]* a first\n"
                                   "a x[a-z]+ a second\n"
                                   "a !x a neg\n"
                                   "a {ab}|cd a alt\n"
                                   "a [0-9]*\\. a alt\n"
                                   "a \u03a9[a-z]* a alt\n"));
    // Of two patterns of one bucket the later one is tried first.
    EXPECT_EQ(Runs(*p, QStringLiteral("xyz")), QStringLiteral("second:xyz"));
    EXPECT_EQ(Runs(*p, QStringLiteral("x")), QStringLiteral("first:x"));
    // A negated first element is tried after the others of the bucket.
    EXPECT_EQ(Runs(*p, QStringLiteral("q")), QStringLiteral("neg:q"));
    // Every character a pattern can start with finds it: both alternatives, and the
    // character after an optional repeat.
    EXPECT_EQ(Runs(*p, QStringLiteral("ab")), QStringLiteral("alt:ab"));
    EXPECT_EQ(Runs(*p, QStringLiteral("cd")), QStringLiteral("alt:cd"));
    EXPECT_EQ(Runs(*p, QStringLiteral(".")), QStringLiteral("alt:."));
    EXPECT_EQ(Runs(*p, QStringLiteral("12.")), QStringLiteral("alt:12."));
    // Characters above 255 (case folded in a case-insensitive state).
    EXPECT_EQ(Runs(*p, QStringLiteral("\u03c9ab")), QStringLiteral("alt:\u03c9ab"));

    auto q = Scheme(QStringLiteral("State=a\nToken=t0\nToken=t1\na z a t1\n"));
    // Without a rule: a word and the blanks after it, else one character, token 0.
    std::vector<TEasyTokenRun> runs;
    TEasyParserLineState st = q->InitialLineState();
    q->HighlightLine(u"foo-bar_1  +z", st, &runs);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (TEasyTokenRun{0, 11, 0}));
    EXPECT_EQ(runs[1], (TEasyTokenRun{11, 1, 0}));
    EXPECT_EQ(runs[2], (TEasyTokenRun{12, 1, 1}));
}

TEST(EasyParserTokenizer, CaseOfStates) {
    auto p = Scheme(QStringLiteral("State=i\n"
                                   "State=c,CaseSensitive\n"
                                   "Token=t0\n"
                                   "Token=kw\n"
                                   "i 'Select' i kw\n"
                                   "i to[A-Z]+ c kw\n"
                                   "c 'Select' c kw\n"));
    EXPECT_EQ(Runs(*p, QStringLiteral("SELECT select")),
              QStringLiteral("kw:SELECT|t0: |kw:select"));
    TEasyParserLineState st = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QStringLiteral("TOxy Select select"), st),
              QStringLiteral("kw:TOxy|t0: |kw:Select|t0: select"));
    EXPECT_EQ(st.State, 1);
}

TEST(EasyParserTokenizer, EmptyLinesEndOfLineRulesAndUnknownStates) {
    auto p = Scheme(QStringLiteral("State=a\n"
                                   "State=b\n"
                                   "State=c\n"
                                   "State=orphan\n"
                                   "Token=t0\n"
                                   "Token=t1\n"
                                   "Token=eol\n"
                                   "a ^$ b t1\n"
                                   "a // c t1\n"
                                   "a go orphan t1\n"
                                   "b x a t1\n"
                                   "c $ a eol\n"
                                   "c [a-z]+ c t1\n"));
    TEasyParserLineState st = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QString(), st), QString());
    EXPECT_EQ(st.State, 1); // an empty line is parsed once: "^$" moved to b
    st = p->InitialLineState();
    // The end-of-line rule gives the last run of the line its token and state.
    EXPECT_EQ(Runs(*p, QStringLiteral("x //abc"), st), QStringLiteral("t0:x |t1://|eol:abc"));
    EXPECT_EQ(st.State, 0);
    // A state with no compiled object: the rest of the line has no style, the state stays.
    st = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QStringLiteral("go on x"), st), QStringLiteral("t1:go|-1: on x"));
    EXPECT_EQ(st.State, 3);
    EXPECT_EQ(Runs(*p, QStringLiteral("more"), st), QStringLiteral("-1:more"));
}

TEST(EasyParserTokenizer, LineEndMatchIsTakenFromEachMatch) {
    // "x" at the line end (through "$") keeps the end-of-line rule away; "xy" does not.
    auto p = Scheme(QStringLiteral("State=a\n"
                                   "State=b\n"
                                   "Token=t0\n"
                                   "Token=w\n"
                                   "Token=eol\n"
                                   "a {x$}|xy a w\n"
                                   "a $ b eol\n"));
    TEasyParserLineState alone = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QStringLiteral("xy"), alone), QStringLiteral("eol:xy"));
    TEasyParserLineState st = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QStringLiteral("x"), st), QStringLiteral("w:x"));
    EXPECT_EQ(st.State, 0);
    EXPECT_EQ(Runs(*p, QStringLiteral("xy"), st), QStringLiteral("eol:xy"));
    EXPECT_EQ(st, alone);
}

TEST(EasyParserTokenizer, SaveAndLoadState) {
    auto p = Scheme(QStringLiteral("State=code\n"
                                   "State=str\n"
                                   "State=interp\n"
                                   "Token=t0\n"
                                   "Token=s\n"
                                   "Token=sym\n"
                                   "code \" str s\n"
                                   "str [^\"\\{]+ str s\n"
                                   "str \" code s\n"
                                   "str \\{ interp sym SaveState\n"
                                   "interp \\} interp sym LoadState\n"
                                   "interp \\{ interp sym SaveState\n"));
    TEasyParserLineState st = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QStringLiteral("\"a{b{c"), st),
              QStringLiteral("s:\"a|sym:{|t0:b|sym:{|t0:c"));
    EXPECT_EQ(st.State, 2);
    EXPECT_EQ(st.SaveStack, QList<int>({1, 2}));
    EXPECT_EQ(Runs(*p, QStringLiteral("}}x\""), st), QStringLiteral("sym:}}|s:x\""));
    EXPECT_EQ(st.State, 0);
    EXPECT_TRUE(st.SaveStack.isEmpty());
}

TEST(EasyParserTokenizer, SaveStackDepthIsBounded) {
    // Text that only opens: without a bound every line would carry a longer copy of the stack
    // than the line above (quadratic time and memory over a file of such lines).
    auto p = Scheme(QStringLiteral("State=code\n"
                                   "State=str\n"
                                   "State=interp\n"
                                   "Token=t0\n"
                                   "Token=sym\n"
                                   "code \" str t0\n"
                                   "str \\{ interp sym SaveState\n"
                                   "interp \\{ interp sym SaveState\n"
                                   "interp \\} interp sym LoadState\n"));
    const int cap = TEasyParserLineState::MaxSaveStack;
    TEasyParserLineState st = p->InitialLineState();
    p->HighlightLine(u"\"{", st, nullptr);
    for (int i = 0; i < 20000; ++i) {
        p->HighlightLine(u"{", st, nullptr);
        ASSERT_LE(st.SaveStack.size(), cap) << "line " << i;
    }
    // The innermost levels are the ones kept: closing some of them still lands in interp.
    for (int i = 0; i < 10; ++i)
        p->HighlightLine(u"}", st, nullptr);
    EXPECT_EQ(st.State, 2);
    EXPECT_EQ(st.SaveStack.size(), cap - 10);

    // The tokenizer over a list of lines applies the same bound.
    TEasySourceParser src;
    src.SetRules(p->Rules());
    QStringList lines{QStringLiteral("\"{")};
    for (int i = 0; i < 500; ++i)
        lines.append(QStringLiteral("{{"));
    src.SetStrings(&lines);
    src.Reset();
    while (src.NextToken() >= 0)
        ASSERT_LE(src.LineState().SaveStack.size(), cap);
}

const char* const kHeredocScheme = "State=code\n"
                                   "State=body\n"
                                   "Token=t0\n"
                                   "Token=str\n"
                                   "Token=var\n"
                                   "code <<<{[^#32]+} body str Heredoc\n"
                                   "code <<-{[a-z]+}x body str Heredoc\n"
                                   "code <<% body str Heredoc\n"
                                   "body [^\\$]+ body str\n"
                                   "body \\$[a-z]+ body var\n";

TEST(EasyParserHeredoc, IdentifierIsTextNotPattern) {
    auto p = Scheme(QString::fromLatin1(kHeredocScheme));
    // An identifier full of pattern characters neither raises nor builds a wrong rule.
    const QString id = QStringLiteral("a{b}*[c]!#|$^.\\");
    TEasyParserLineState st = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QStringLiteral("x <<<") + id, st), QStringLiteral("t0:x |str:<<<") + id);
    EXPECT_EQ(st.Params.Heredoc.Id, id);
    EXPECT_EQ(Runs(*p, QStringLiteral("a{b}*"), st), QStringLiteral("str:a{b}*"));
    Runs(*p, QStringLiteral("  ") + id + QStringLiteral("x"), st); // a word character follows
    EXPECT_EQ(st.State, 1);
    std::vector<TEasyTokenRun> runs;
    p->HighlightLine(QStringLiteral("\t ") + id + QStringLiteral("; y"), st, &runs);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], (TEasyTokenRun{0, int(id.size()) + 2, 1}));
    EXPECT_EQ(st.State, 0);
    EXPECT_TRUE(st.Params.Heredoc.Id.isEmpty());
}

TEST(EasyParserHeredoc, LabelEndsOnlyWhereANameCannotGoOn) {
    auto p = Scheme(QString::fromLatin1(kHeredocScheme));
    const struct {
        const char16_t* Line;
        bool Closes;
    } cases[] = {
        {u"EOT;", true},       {u"EOT", true},        {u"  EOT)", true},
        {u"EOTX", false},      {u"EOT_", false},      {u"EOT1", false},
        {u"EOT\u00e9", false}, {u"EOT\u65e5", false}, {u"EOT\u00a0", false},
    };
    for (const auto& c : cases) {
        TEasyParserLineState st = p->InitialLineState();
        Runs(*p, QStringLiteral("<<<EOT"), st);
        ASSERT_EQ(st.State, 1);
        Runs(*p, QString::fromUtf16(c.Line), st);
        EXPECT_EQ(st.State, c.Closes ? 0 : 1) << QString::fromUtf16(c.Line).toStdString();
    }
}

// A literal word is looked up over the whole name: letters and digits above ASCII go on with
// it, so a keyword is not cut out of the front of a longer name.
TEST(EasyParserWords, KeywordIsNotCutOutOfALongerName) {
    auto p = Scheme(QStringLiteral("State=a\nToken=t0\nToken=kw\nToken=id\n"
                                   "a [a-z_#L][a-z0-9_#L]* a id\na 'class' a kw\n"));
    EXPECT_EQ(Runs(*p, QStringLiteral("class x")), QStringLiteral("kw:class|t0: |id:x"));
    EXPECT_EQ(Runs(*p, QStringLiteral("class\u00e9 x")),
              QStringLiteral("id:class\u00e9|t0: |id:x"));
    EXPECT_EQ(Runs(*p, QStringLiteral("CLASS\u65e5")), QStringLiteral("id:CLASS\u65e5"));
    EXPECT_EQ(Runs(*p, QStringLiteral("class\u2026")), QStringLiteral("kw:class|t0:\u2026"));
}

// "?>"-like rules: a LoadState rule that ends the line takes back the saved state, and that
// state's line-end rule still applies (a line comment the island was opened in ends there).
TEST(EasyParserSaveState, LineEndRuleOfTheStateTakenBack) {
    auto p = Scheme(QStringLiteral("State=code\nState=comment\nState=island\n"
                                   "Token=t0\nToken=com\nToken=tag\n"
                                   "code // comment com\n"
                                   "comment . comment com\n"
                                   "comment $ code com\n"
                                   "comment <\\? island tag SaveState\n"
                                   "island \\?> code tag LoadState\n"
                                   "island \\( island tag SaveState\n"
                                   "island \\) island tag LoadState\n"));
    TEasyParserLineState st = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QStringLiteral("// a <? b ?>"), st),
              QStringLiteral("com:// a |tag:<?|t0: b |tag:?>"));
    EXPECT_EQ(st.State, 0);
    EXPECT_TRUE(st.SaveStack.isEmpty());
    // Nested levels: each LoadState takes back its own level, the last one the comment.
    st = p->InitialLineState();
    Runs(*p, QStringLiteral("// <? ( ( ) ) ?>"), st);
    EXPECT_EQ(st.State, 0);
    EXPECT_TRUE(st.SaveStack.isEmpty());
    st = p->InitialLineState();
    Runs(*p, QStringLiteral("// <? ( ( ) ) ?> x"), st);
    EXPECT_EQ(st.State, 0); // the comment's line end, reached by text
    st = p->InitialLineState();
    Runs(*p, QStringLiteral("// <? ( ( )"), st);
    EXPECT_EQ(st.State, 2);
    EXPECT_EQ(st.SaveState, st.SaveStack.last());
    Runs(*p, QStringLiteral(") ?>"), st);
    EXPECT_EQ(st.State, 0);
}

TEST(EasyParserHeredoc, EachDocumentKeepsItsOwnHeredoc) {
    auto p = Scheme(QString::fromLatin1(kHeredocScheme));
    int notifications = 0;
    p->AddChangeNotifier(&notifications, [&](TCustomEasyParser*, int) { ++notifications; });
    const QStringList docA = {"<<<EOT", "END", "$v", "EOT", "after"};
    const QStringList docB = {"<<<END", "EOT", "$v", "END", "after"};
    auto alone = [&](const QStringList& doc) {
        QStringList out;
        TEasyParserLineState st = p->InitialLineState();
        for (const QString& l : doc) {
            const QString runs = Runs(*p, l, st);
            out.append(runs + QStringLiteral(" => ") + QString::number(st.State));
        }
        return out;
    };
    const QStringList expectA = alone(docA);
    const QStringList expectB = alone(docB);
    EXPECT_EQ(expectA[1], QStringLiteral("str:END => 1"));
    EXPECT_EQ(expectA[3], QStringLiteral("str:EOT => 0"));
    EXPECT_EQ(expectB[1], QStringLiteral("str:EOT => 1"));
    // Interleaved line by line, as two open documents of one language would be.
    TEasyParserLineState a = p->InitialLineState();
    TEasyParserLineState b = p->InitialLineState();
    for (int i = 0; i < docA.size(); ++i) {
        const QString runsA = Runs(*p, docA[i], a);
        EXPECT_EQ(runsA + QStringLiteral(" => ") + QString::number(a.State), expectA[i]);
        const QString runsB = Runs(*p, docB[i], b);
        EXPECT_EQ(runsB + QStringLiteral(" => ") + QString::number(b.State), expectB[i]);
    }
    // Highlighting never changes the highlighter, so nobody is told anything.
    EXPECT_EQ(notifications, 0);
    p->RemoveChangeNotifier(&notifications);
}

TEST(EasyParserHeredoc, OpeningLineTwiceAndRulesWithoutIdentifier) {
    auto p = Scheme(QString::fromLatin1(kHeredocScheme));
    TEasyParserLineState first = p->InitialLineState();
    Runs(*p, QStringLiteral("<<<EOT"), first);
    TEasyParserLineState second = p->InitialLineState();
    Runs(*p, QStringLiteral("<<<EOT"), second);
    EXPECT_EQ(first, second);
    // The identifier is the first group; no group, no closing line.
    TEasyParserLineState st = p->InitialLineState();
    Runs(*p, QStringLiteral("<<-abcx"), st);
    EXPECT_EQ(st.Params.Heredoc.Id, QStringLiteral("abc"));
    st = p->InitialLineState();
    Runs(*p, QStringLiteral("<<%"), st);
    EXPECT_TRUE(st.Params.Heredoc.Id.isEmpty());
    EXPECT_EQ(st.State, 1);
    Runs(*p, QString(), st);
    EXPECT_EQ(st.State, 1);
}

TEST(EasyParserLimits, PathologicalRuleDegradesAndIsReported) {
    auto p = Scheme(QStringLiteral("State=a\n"
                                   "Token=t0\n"
                                   "Token=t1\n"
                                   "a [a-z]+ a t1\n"
                                   "a a*a*a*a*a*a*b a t1\n"));
    const QString line(3000, u'a');
    std::vector<TEasyTokenRun> runs;
    TEasyHighlightStats stats;
    TEasyParserLineState st = p->InitialLineState();
    p->HighlightLine(line, st, &runs, &stats);
    // The work done is bounded by the line's budget (plus the one match that crossed it), not
    // by how much backtracking the rule could take.
    ASSERT_GT(stats.Budget, 0);
    EXPECT_LE(stats.Steps, stats.Budget + TEasyRegExpr::DefaultStepLimit(int(line.size())));
    EXPECT_EQ(stats.CappedRuleLine, 5);
    EXPECT_EQ(stats.CappedRule, QStringLiteral("a*a*a*a*a*a*b"));
    EXPECT_EQ(p->LastCappedRuleLine(), 5);
    // The runs still cover the whole line.
    int covered = 0;
    for (const TEasyTokenRun& r : runs) {
        EXPECT_EQ(r.Start, covered);
        covered += r.Length;
    }
    EXPECT_EQ(covered, line.size());
}

TEST(EasyParserLimits, LineBudgetEndsPatternWorkOnThatLine) {
    // Each position costs a scan to the line end: quadratic in the line length.
    auto p = Scheme(QStringLiteral("State=a\n"
                                   "Token=t0\n"
                                   "Token=t1\n"
                                   "a [.]*; a t1\n"));
    const QString line = QString(40000, u'.');
    std::vector<TEasyTokenRun> runs;
    TEasyHighlightStats stats;
    TEasyParserLineState st = p->InitialLineState();
    p->HighlightLine(line, st, &runs, &stats);
    EXPECT_TRUE(stats.BudgetExhausted);
    EXPECT_LE(stats.Steps, stats.Budget + TEasyRegExpr::DefaultStepLimit(int(line.size())));
    EXPECT_EQ(stats.CappedRuleLine, 4);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().Start + runs.back().Length, line.size());
    // The next line starts afresh.
    EXPECT_EQ(Runs(*p, QStringLiteral("..;"), st), QStringLiteral("t1:..;"));
}

TEST(EasyParserJsx, RulesNeedTheCallbackAndItsStacksTravelWithTheLine) {
    auto p = Scheme(QStringLiteral("State=js\n"
                                   "State=tag\n"
                                   "Token=t0\n"
                                   "Token=open\n"
                                   "Token=close\n"
                                   "js < tag open Lookahead:Jsx\n"
                                   "tag > tag open\n"
                                   "tag [a-z]+ tag open\n"
                                   "tag </[a-z]*> tag close Lookahead:JsxEnded\n"));
    EXPECT_EQ(Runs(*p, QStringLiteral("<a>")), QStringLiteral("t0:<a>"));
    QStringList seen;
    p->JsxLookaheadFunction = [&](TEasySpecialDirective special, TSpecialParamRec& params,
                                  QStringView at, bool& opening, bool& closing) {
        seen.append(at.toString() + u'/' + params.StringData);
        if (special & sdLookaheadJsx) {
            opening = !at.startsWith(u"</");
            closing = !opening;
            params.JsxIsOpeningTag.append(opening);
            params.JsxIsClosingTag.append(closing);
            return true;
        }
        if (params.JsxIsOpeningTag.isEmpty())
            return false;
        params.JsxIsOpeningTag.removeLast();
        const bool wasClosing = params.JsxIsClosingTag.takeLast();
        return !wasClosing;
    };
    TEasyParserLineState st = p->InitialLineState();
    EXPECT_EQ(Runs(*p, QStringLiteral("<a>"), st), QStringLiteral("open:<a>"));
    EXPECT_EQ(st.State, 1);
    EXPECT_EQ(st.SaveStack, QList<int>({0}));
    EXPECT_EQ(st.Params.JsxIsOpeningTag, QList<bool>({true}));
    EXPECT_EQ(Runs(*p, QStringLiteral("</a>"), st), QStringLiteral("close:</a>"));
    EXPECT_EQ(st.State, 0);
    EXPECT_TRUE(st.SaveStack.isEmpty());
    EXPECT_TRUE(st.Params.JsxIsOpeningTag.isEmpty());
    EXPECT_EQ(seen, QStringList({"<a>/", "</a>/</a>"}));
}

TEST(EasyParserNotify, ListenersAndTheirRemoval) {
    int a = 0, b = 0, removed = 0;
    {
        TEasyParser p;
        p.AddChangeNotifier(&a, [&](TCustomEasyParser*, int) { ++a; });
        p.AddChangeNotifier(&a, [&](TCustomEasyParser*, int) { a += 10; }); // replaces
        p.AddChangeNotifier(
            &b,
            [&](TCustomEasyParser* s, int) {
                ++b;
                s->RemoveChangeNotifier(&b); // a listener may leave while being told
            },
            [&](TCustomEasyParser*) { ++removed; });
        p.SetRulesText(QStringLiteral("State=a\nToken=t\n"));
        EXPECT_EQ(a, 10);
        EXPECT_EQ(b, 1);
        p.SetDelimiters(QStringLiteral(";"));
        p.SetDelimiters(QStringLiteral(";")); // unchanged: no notice
        EXPECT_EQ(a, 20);
        EXPECT_EQ(b, 1);
        p.AddChangeNotifier(&removed, {}, [&](TCustomEasyParser*) { ++removed; });
    }
    EXPECT_EQ(removed, 1); // told that the highlighter is going away
}

TEST(EasySourceParser, TokensPeekAndPositions) {
    TEasySourceParser p;
    EXPECT_THROW(p.Reset(), EEasyParserError);
    try {
        p.Reset();
    } catch (const EEasyParserError& e) {
        EXPECT_STREQ(e.what(), "Strings can't be nil");
    }
    p.SetRulesText(QStringLiteral("State=a\n"
                                  "Token=t0\n"
                                  "Token=num\n"
                                  "a [0-9]+ a num\n"));
    const QStringList lines = {"ab 12", "", "7"};
    p.SetStrings(&lines);
    p.Reset();
    QString peeked;
    EXPECT_EQ(p.PeekToken(peeked), 0);
    EXPECT_EQ(peeked, QStringLiteral("ab "));
    EXPECT_EQ(p.Position(), 0);
    EXPECT_EQ(p.LineIndex(), 0);
    EXPECT_EQ(p.NextToken(), 0);
    EXPECT_EQ(p.TokenString(), QStringLiteral("ab "));
    EXPECT_EQ(p.NextToken(), 1);
    EXPECT_EQ(p.TokenString(), QStringLiteral("12"));
    EXPECT_EQ(p.PeekToken(peeked), 1);
    EXPECT_EQ(peeked, QStringLiteral("7"));
    EXPECT_EQ(p.LineIndex(), 0);
    EXPECT_EQ(p.TokenString(), QStringLiteral("12"));
    EXPECT_EQ(p.NextToken(), 1); // the empty line is skipped
    EXPECT_EQ(p.GetLineIndex(), 2);
    EXPECT_FALSE(p.EndOfSource());
    EXPECT_EQ(p.NextToken(), -1);
    EXPECT_TRUE(p.EndOfSource());
    p.RestoreParserState(); // an empty stack does nothing
    EXPECT_EQ(p.Token(), -1);
}

// The stored line state: equal states are equal however they were made, a record is shared
// on request, the transient directive fields do not count and the working state comes back.
TEST(EasyLineState, EqualityAndSharing) {
    TEasyParserLineState heredoc;
    heredoc.State = 4;
    heredoc.SaveState = 2;
    heredoc.SaveStack = {1, 2};
    heredoc.Params.Heredoc = {QStringLiteral("EOT"), 5, 4, 7};
    heredoc.Params.StringData = QStringLiteral("transient");
    heredoc.Params.StartToken = 9;

    const TEasyLineState a(heredoc);
    const TEasyLineState b(heredoc);
    EXPECT_FALSE(a.SharesRecord(b)) << "made apart";
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == heredoc);
    const TEasyLineState shared(heredoc, &a);
    EXPECT_TRUE(shared.SharesRecord(a));
    EXPECT_TRUE(shared == a);

    TEasyParserLineState back = a.ToParserState();
    EXPECT_TRUE(back.Params.StringData.isEmpty());
    EXPECT_EQ(back.Params.StartToken, 0);
    EXPECT_EQ(back, heredoc) << "the transient fields are not part of the state";

    struct Change {
        const char* Name;
        std::function<void(TEasyParserLineState&)> Apply;
        bool SameRecord; // only the inline states differ
    };
    const Change changes[] = {
        {"state", [](TEasyParserLineState& s) { s.State = 5; }, true},
        {"save state", [](TEasyParserLineState& s) { s.SaveState = 0; }, true},
        {"stack", [](TEasyParserLineState& s) { s.SaveStack.append(3); }, false},
        {"empty stack", [](TEasyParserLineState& s) { s.SaveStack.clear(); }, false},
        {"heredoc", [](TEasyParserLineState& s) { s.Params.Heredoc.Id = QStringLiteral("EOF"); },
         false},
        {"no heredoc", [](TEasyParserLineState& s) { s.Params.Heredoc = {}; }, false},
        {"jsx", [](TEasyParserLineState& s) { s.Params.JsxIsOpeningTag.append(true); }, false},
    };
    for (const Change& c : changes) {
        TEasyParserLineState other = heredoc;
        c.Apply(other);
        const TEasyLineState v(other, &a);
        EXPECT_FALSE(v == a) << c.Name;
        EXPECT_FALSE(a == other) << c.Name;
        EXPECT_EQ(v.SharesRecord(a), c.SameRecord) << c.Name;
    }

    // A plain state has no record at all: every such value shares "none".
    TEasyParserLineState plain;
    plain.State = 4;
    EXPECT_TRUE(TEasyLineState(plain).SharesRecord(TEasyLineState()));
    EXPECT_FALSE(TEasyLineState(plain) == TEasyLineState());
    EXPECT_TRUE(TEasyLineState() == TEasyParserLineState());
}

// A tokenizer whose line scan never moves on still ends.
class TStuckParser : public TEasySourceParser {
public:
    int ParseString(int&, QStringView, TSpecialParamRec&, TEasySpecialDirective& Special, int&,
                    int&) override {
        Special = 0;
        return 5;
    }
};

TEST(EasySourceParser, EveryTokenTakesAtLeastOneCharacter) {
    TStuckParser p;
    const QStringList lines = {"abc"};
    p.SetStrings(&lines);
    p.Reset();
    int tokens = 0;
    while (p.NextToken() != -1 && tokens < 10)
        ++tokens;
    EXPECT_EQ(tokens, 3);
}

} // namespace
