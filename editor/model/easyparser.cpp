/*
 * Compiles a text scheme into rule tables, one per parser state, and uses them to cut lines into
 * runs with a token number. Scheme lines declare states, tokens, blocks and settings or add a
 * rule, which is filed by the first character it can match. To highlight a line, ParseRun is
 * called over and over: it asks FindRule for a match at the current position and moves the state
 * on, and the state left at the end of one line starts the next. The source parser at the end
 * walks a list of strings through the same steps, token by token.
 */
#include "editor/model/easyparser.h"

#include "editor/model/easyutils.h"

#include <algorithm>

namespace {

// Trims characters up to code 32 at both ends, as the scheme reader does.
QString TrimCtl(QStringView s) {
    int b = 0;
    int e = int(s.size());
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b).toString();
}

// The first match counts, so a name listed twice resolves to its lower index.
int IndexOfCI(const QStringList& list, const QString& name) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Scratch of the pattern matcher, one per thread: highlighting allocates nothing once warm.
TEasyRegExprContext& Scratch() {
    thread_local TEasyRegExprContext ctx;
    return ctx;
}

// The closing line of a heredoc: at the line start, optional blanks and tabs, the identifier,
// and no word character after it. Matched directly, so the identifier (text from the document)
// is never read as a pattern.
bool MatchHeredocClose(QStringView s, const QString& id, bool caseSensitive, int& len) {
    const int n = int(s.size());
    int blanks = 0;
    while (blanks < n && (s[blanks] == u'\t' || s[blanks] == u' '))
        ++blanks;
    // Greedy blanks given back one at a time, as the closing pattern would.
    for (int k = blanks; k >= 0; --k) {
        // Giving blanks back only matters for an identifier that itself starts with a blank or
        // tab. The caller has checked that the identifier is not empty.
        if (k + id.size() > n)
            continue;
        bool same = true;
        for (int j = 0; j < id.size() && same; ++j) {
            char16_t a = s[k + j].unicode();
            char16_t b = id[j].unicode();
            if (!caseSensitive) {
                a = EasyUpCase(a);
                b = EasyUpCase(b);
            }
            same = a == b;
        }
        if (!same)
            continue;
        const int end = k + int(id.size());
        if (end < n) {
            // Any character above U+007F may continue a label, as in PHP's own scanner.
            const char16_t c = s[end].unicode();
            // A hyphen does not continue the identifier: with identifier EOT, "EOT-" closes the
            // heredoc and "EOTé" does not.
            if (c >= 128 || (EasyIsWordChar(c) && c != '-'))
                continue;
        }
        // The length takes in the blanks before the identifier: "  EOT" gives 5. What follows on
        // the line is left to later runs.
        len = end;
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TEasyParserLineState

void TEasyParserLineState::ApplyDirective(TEasySpecialDirective Special) {
    // Runs once after each run of a line. FindRule has already put the state being left into
    // SaveState, so pushing it makes the stack's top and SaveState agree. At MaxSaveStack entries
    // the outermost one is dropped, which bounds the memory a line's state can take.
    if (Special & sdSaveState) {
        if (SaveStack.size() >= MaxSaveStack)
            SaveStack.removeFirst();
        SaveStack.append(SaveState);
    } else if ((Special & sdLoadState) && !SaveStack.isEmpty()) {
        // SaveState is always the top of the stack, so the run has already gone on in the
        // state taken back, and at the line end that state's line-end rule has moved it on:
        // State stays as the run left it.
        SaveStack.removeLast();
        // Taking back the last entry leaves SaveState as it was: from [3, 7] one load gives [3]
        // and SaveState 3, the next an empty stack with SaveState still 3.
        if (!SaveStack.isEmpty())
            SaveState = SaveStack.last();
    }
}

// ---------------------------------------------------------------------------------------------
// TEasyLineState

namespace {

const TSpecialParamRec& DefaultParams() {
    static const TSpecialParamRec params;
    return params;
}

const QList<int>& EmptyStack() {
    static const QList<int> stack;
    return stack;
}

} // namespace

// Packs a parser state for keeping. The two state numbers are stored directly, the stack and
// parameters only when they differ from the defaults, in a record that is shared with Share if
// that one's is equal. A null record therefore means all defaults, a rule that SameTail and
// TailEquals rely on.
TEasyLineState::TEasyLineState(const TEasyParserLineState& State, const TEasyLineState* Share)
    : FState(State.State), FSaveState(State.SaveState) {
    if (TailEquals(nullptr, State))
        return;
    if (Share && Share->FTail && TailEquals(Share->FTail.get(), State)) {
        FTail = Share->FTail;
        return;
    }
    auto tail = std::make_shared<TTail>();
    tail->SaveStack = State.SaveStack;
    // StringData and StartToken are not copied: FindRule fills them and ParseRun reads them within
    // a single run, so they carry nothing over to another line.
    tail->Params.Heredoc = State.Params.Heredoc;
    tail->Params.JsxIsOpeningTag = State.Params.JsxIsOpeningTag;
    tail->Params.JsxIsClosingTag = State.Params.JsxIsClosingTag;
    FTail = std::move(tail);
}

// Without a record this refers to one shared empty list; with one, the reference lives only as
// long as the record.
const QList<int>& TEasyLineState::SaveStack() const {
    return FTail ? FTail->SaveStack : EmptyStack();
}

const TSpecialParamRec& TEasyLineState::Params() const {
    return FTail ? FTail->Params : DefaultParams();
}

// Unpacks a stored state so that highlighting can go on from it. The stack and parameters are
// copied, so changes to the result never reach the shared record.
TEasyParserLineState TEasyLineState::ToParserState() const {
    TEasyParserLineState s;
    s.State = FState;
    s.SaveState = FSaveState;
    if (FTail) {
        s.SaveStack = FTail->SaveStack;
        s.Params = FTail->Params;
    }
    return s;
}

// Two null records give false here too, so a caller has to compare the pointers first.
bool TEasyLineState::SameTail(const TTail* o) const {
    const TTail* t = FTail.get();
    if (!t || !o)
        return false; // one has a record, the other none: records are never all defaults
    return t->SaveStack == o->SaveStack && t->Params == o->Params;
}

bool TEasyLineState::TailEquals(const TTail* T, const TEasyParserLineState& State) {
    if (!T)
        return State.SaveStack.isEmpty() && State.Params == DefaultParams();
    // The lists compare by pointer first: a state taken from this record and not pushed or
    // popped since costs no element comparison.
    return T->SaveStack == State.SaveStack && T->Params == State.Params;
}

bool TEasyLineState::operator==(const TEasyParserLineState& o) const {
    return FState == o.State && FSaveState == o.SaveState && TailEquals(FTail.get(), o);
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyParser

TCustomEasyParser::TCustomEasyParser() = default;

TCustomEasyParser::~TCustomEasyParser() {
    // Tell every listener that the highlighter goes away.
    FNotifiers.BeforeDestroy(nullptr);
}

void TCustomEasyParser::SetDelimiters(const QString& Value) {
    if (FDelimiters == Value)
        return;
    FDelimiters = Value;
    NotifyChanged();
}

void TCustomEasyParser::AddChangeNotifier(const void* Receiver, TEasyParserNotifyEvent Proc,
                                          std::function<void(TCustomEasyParser*)> OnRemove) {
    // The list's methods take no highlighter; each registration carries it.
    TEasyNotifyEvent proc;
    // An empty Proc stays an empty function instead of being wrapped: the wrapper would look
    // callable and throw when it called the empty one inside. The wrapper keeps a plain pointer to
    // this object, which owns the list it is stored in. OnRemove is treated the same way.
    if (Proc)
        proc = [this, Proc = std::move(Proc)](QObject*, int Param) { Proc(this, Param); };
    std::function<void(QObject*)> onRemove;
    if (OnRemove)
        onRemove = [this, OnRemove = std::move(OnRemove)](QObject*) { OnRemove(this); };
    FNotifiers.AddItem(Receiver, QByteArray(), std::move(proc), std::move(onRemove));
}

void TCustomEasyParser::RemoveChangeNotifier(const void* Receiver) {
    // Receiver and empty byte array are the same pair that AddChangeNotifier registers under.
    FNotifiers.DeleteItem(Receiver, QByteArray());
}

void TCustomEasyParser::NotifyChanged() {
    FNotifiers.SendNotification(nullptr, 0);
}

void TCustomEasyParser::ExchangeColors(TCustomEasyEditorColors*, bool) {}
void TCustomEasyParser::Reset() {}
int TCustomEasyParser::NextToken() {
    return -1;
}
int TCustomEasyParser::PeekToken(QString& S) {
    S.clear();
    return -1;
}
// Together with the -1 from NextToken this makes a loop over the tokens of a parser without a
// source stop at once.
bool TCustomEasyParser::EndOfSource() const {
    return true;
}
QString TCustomEasyParser::TokenString() const {
    return QString();
}
int TCustomEasyParser::GetLineIndex() const {
    return -1;
}
void TCustomEasyParser::ColorChanged(TEasyColor) {}
int TCustomEasyParser::GetStyleByName(const QString&) const {
    return -1;
}

// Without rules the whole line is one run with token -1 and the state stays as it came in. An
// empty line gives no run, and runs left in the vector from another line are cleared.
void TCustomEasyParser::HighlightLine(QStringView Line, TEasyParserLineState&,
                                      std::vector<TEasyTokenRun>* Runs,
                                      TEasyHighlightStats*) const {
    if (!Runs)
        return;
    Runs->clear();
    if (!Line.isEmpty())
        Runs->push_back({0, int(Line.size()), -1});
}

TEasyParserLineState TCustomEasyParser::InitialLineState() const {
    TEasyParserLineState s;
    s.State = FInitialState;
    return s;
}

// ---------------------------------------------------------------------------------------------
// TEasyParserRule

const TEasyRule* TEasyParserRule::FindWord(QStringView S, int Pos, int WordLen, int& Len) const {
    // Looks up the WordLen characters at Pos. If the bucket holds phrases with blanks, the search
    // may go on to a phrase that starts with this word, so Len can come out larger than WordLen.
    // Len is left untouched when nothing is found.
    const QStringView text = S.mid(Pos);
    int index = 0;
    if (!Values.FindEx(text, WordLen, index))
        return nullptr;
    int len = WordLen;
    // Phrases sharing this first word sort right after it.
    if (Values.UseSpaces())
        Values.FindLastEx(text, index, len);
    Len = len;
    return static_cast<const TEasyRule*>(Values.Objects(index));
}

// ---------------------------------------------------------------------------------------------
// TEasyParserState

TEasyParserState::TEasyParserState(TEasyParser* Parser, bool CaseSensitive)
    : FCaseSensitive(CaseSensitive), FParser(Parser) {}

// Index must lie in 0 .. BucketCount - 1; it is not checked. Buckets are made on first use, and
// FindRule takes a null one to mean that no rule starts with that character.
TEasyParserRule& TEasyParserState::EnsureBucket(int Index) {
    if (!FRuleArray[Index])
        FRuleArray[Index] = std::make_unique<TEasyParserRule>(FCaseSensitive);
    return *FRuleArray[Index];
}

bool TEasyParserState::IsRegExpression(QString& Value) {
    // Quotes mark a literal word and are stripped from the caller's string: 'if' becomes if with
    // the result false. A single quote on its own passes both tests and becomes empty, which
    // AddRule then ignores.
    if (Value.startsWith(u'\'') && Value.endsWith(u'\'')) {
        Value = Value.size() >= 2 ? Value.mid(1, Value.size() - 2) : QString();
        return false;
    }
    return true;
}

// Files a quoted rule as a literal word and any other as a pattern. Null is returned for literal
// words as well as for an empty one, so it does not mean that nothing was added.
TEasyParserRegExpr* TEasyParserState::AddRule(const QString& ARule, int AState, int AToken,
                                              const QString& ABlock, TEasySpecialDirective ASpecial,
                                              int SchemeLine) {
    QString value = ARule;
    if (IsRegExpression(value))
        return AddExpression(value, AState, AToken, ABlock, ASpecial, SchemeLine);
    if (value.isEmpty())
        return nullptr;
    // FindRule works out the bucket from the text with the same function and case flag; if the two
    // differed, the word would never be found.
    TEasyParserRule& bucket =
        EnsureBucket(TEasyRegExpr::Bucket(value[0].unicode(), FCaseSensitive));
    // An equal word already there keeps its entry and takes the new rule: the last definition
    // wins.
    const int index = bucket.Values.Add(value);
    auto* rule = static_cast<TEasyRule*>(bucket.Values.Objects(index));
    if (!rule) {
        // WordRules owns the rule and the word list keeps a plain pointer to it. Each rule is
        // allocated on its own, so the pointer stays good when the vector grows.
        bucket.WordRules.push_back(std::make_unique<TEasyRule>());
        rule = bucket.WordRules.back().get();
        bucket.Values.PutObject(index, rule);
    }
    *rule = TEasyRule{AState, AToken, ASpecial};
    if (value.contains(u' '))
        bucket.Values.SetUseSpaces(true);
    return nullptr;
}

TEasyParserRegExpr* TEasyParserState::AddExpression(const QString& ARule, int AState, int AToken,
                                                    const QString& ABlock,
                                                    TEasySpecialDirective ASpecial,
                                                    int SchemeLine) {
    auto re = std::make_unique<TEasyParserRegExpr>(ARule, FCaseSensitive);
    re->Rule = TEasyRule{AState, AToken, ASpecial};
    re->SchemeLine = SchemeLine;
    // Only heredoc rules have their captures read, by FindRule, to get the closing identifier.
    re->MustCaptureGroups = (ASpecial & sdHeredoc) != 0;
    // Block names are numbered in the order of first use, without regard to case. A pattern under
    // "reswords" gets no number and keeps the default Block.
    if (ABlock.compare(QLatin1String("reswords"), Qt::CaseInsensitive) != 0) {
        int block = IndexOfCI(FBlocks, ABlock);
        if (block < 0) {
            FBlocks.append(ABlock);
            block = int(FBlocks.size()) - 1;
        }
        re->Block = block;
    }
    TEasyParserRegExpr* result = re.get();
    // A bare "$" goes into no bucket. ParseRun applies it when a run reaches the line end, and
    // takes the last one added.
    if (ARule == QLatin1String("$")) {
        FSpecialExpr.push_back(std::move(re));
        return result;
    }
    std::bitset<257> buckets;
    bool front = false;
    result->FirstBuckets(buckets, front);
    for (int b = 0; b < BucketCount; ++b) {
        // A pattern is entered in every bucket its first character can fall into, so FindRule
        // needs to look at just one. The buckets hold plain pointers; the owner is FExpressions.
        if (!buckets.test(b))
            continue;
        // FindRule goes through the list from the back, so an appended rule is tried before older
        // ones and one put at the front is tried last. Adding A, B and then a front rule C gives
        // the order B, A, C.
        auto& list = EnsureBucket(b).Expressions;
        if (front)
            list.insert(list.begin(), result);
        else
            list.push_back(result);
    }
    FExpressions.push_back(std::move(re));
    return result;
}

// ---------------------------------------------------------------------------------------------
// TEasyParser: the compiler

TEasyParser::TEasyParser() = default;
TEasyParser::~TEasyParser() = default;

void TEasyParser::SetRules(const QStringList& Value) {
    FRules = Value;
    Compile();
}

void TEasyParser::SetRulesText(const QString& Value) {
    QString text = Value;
    // The pairs go first: replacing single carriage returns before them would turn "a\r\nb" into
    // three lines and shift the line numbers in the messages.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    SetRules(lines);
}

void TEasyParser::Compile() {
    // Listeners are told once, after the rebuild, so they do not see a half-compiled scheme.
    CompileScheme();
    NotifyChanged();
}

// Rebuilds the tables from FRules in one pass from the top, so a state or token must be declared
// above the rules that name it. Rules added through AddHighlighterRule are destroyed as well, and
// pointers it returned are dead after this.
void TEasyParser::CompileScheme() {
    FTokens.clear();
    FStates.clear();
    FStateCase.clear();
    FDescriptions.clear();
    FParserStates.clear();
    FLanguage.clear();
    FCopyright.clear();
    FEMail.clear();
    FWWW.clear();
    FCurrentBlock.clear();
    FCaseSensitive = false;
    FMessages.clear();
    FLastCappedRuleLine = -1;
    for (int i = 0; i < FRules.size(); ++i)
        CompileLine(FRules[i], i + 1);
    FCurrentBlock.clear();
    // Needs the complete set of rules, so it comes last.
    UpdateRuleTarget();
}

// Finds out whether all rules lead to one and the same state. The result is that state, -1 when
// there are no rules, or -2 when the targets differ or a rule carries more than a state. Targets
// 0, 0 give 0; targets 0, 1 give -2.
void TEasyParser::UpdateRuleTarget() {
    // These directives bring in a saved state, a heredoc or a callback, so the next state alone no
    // longer tells what follows; one such rule settles the answer.
    constexpr TEasySpecialDirective carried =
        sdSaveState | sdLoadState | sdHeredoc | sdHeredocend | sdLookaheadJsx | sdLookaheadJsxEnded;
    int target = -1;
    const auto take = [&](const TEasyRule& R) {
        // Once target is -2 neither branch can set it back to a state.
        if ((R.Special & carried) != 0 || (target >= 0 && R.State != target))
            target = -2;
        else if (target == -1)
            target = R.State;
    };
    for (const auto& state : FParserStates) {
        if (!state)
            continue;
        for (int b = 0; b < TEasyParserState::BucketCount && target != -2; ++b)
            if (const TEasyParserRule* bucket = state->Bucket(b))
                for (const auto& rule : bucket->WordRules)
                    take(*rule);
        for (const auto& x : state->Expressions())
            take(x->Rule);
        for (const auto& x : state->SpecialExpr())
            take(x->Rule);
        if (target == -2)
            break;
    }
    FRuleTarget = target;
}

// True when every rule leads to the initial state, or there are none. A line started in that state
// then also ends in it, so it can be highlighted without running the lines above.
bool TEasyParser::LinesIndependent() const {
    return FRuleTarget == -1 || FRuleTarget == InitialState();
}

void TEasyParser::AddMessage(int LineNo, const QString& Text, bool Error) {
    FMessages.append(TEasySchemeMessage{LineNo, Text, Error});
}

// Gives the first message marked as an error. Rules dropped for an unknown name or a lacking
// pattern are only noted, so they do not show up here.
QString TEasyParser::CompileError() const {
    for (const TEasySchemeMessage& m : FMessages)
        if (m.Error)
            return QStringLiteral("Line %1: %2").arg(m.Line).arg(m.Text);
    return QString();
}

int TEasyParser::CompileErrorLine() const {
    for (const TEasySchemeMessage& m : FMessages)
        if (m.Error)
            return m.Line;
    return -1;
}

// Sorts a scheme line by trying the forms in a fixed order: comment, the lone CaseSensitive
// switch, a known key before an equals sign, and last a rule. What one form does not claim falls
// through to the next.
void TEasyParser::CompileLine(const QString& L, int LineNo) {
    const QString T = TrimCtl(L);
    if (T.startsWith(QLatin1String("//"))) {
        int k = L.indexOf(QLatin1String("Language"));
        if (k >= 0) {
            // The word has 8 letters and the character after it is skipped too: "// Language: PHP"
            // gives "PHP".
            FLanguage = TrimCtl(QStringView(L).mid(k + 9));
            return;
        }
        k = L.indexOf(QLatin1String("Copyright"));
        if (k >= 0) {
            FCopyright = TrimCtl(QStringView(L).mid(k + 9));
            return;
        }
        const QString rest = T.mid(2);
        if (HasUrlPrefix(rest))
            FWWW = rest;
        else if (IsMailAddress(L))
            FEMail = rest;
        else
            FCurrentBlock = TrimCtl(rest); // the comment names the block of the rules below
        return;
    }
    const QString caseWord = QStringLiteral("CaseSensitive");
    const int cw = L.indexOf(caseWord);
    if (cw >= 0) {
        QString rest = L;
        rest.remove(cw, caseWord.size());
        // The word counts as the switch only when it stands alone, so a rule that merely contains
        // it goes on to be read as a rule.
        if (TrimCtl(rest).isEmpty()) {
            FCaseSensitive = true;
            return;
        }
    }
    const int eq = L.indexOf(u'=');
    if (eq >= 0) {
        const QString key = TrimCtl(QStringView(L).left(eq));
        QString value = TrimCtl(QStringView(L).mid(eq + 1));
        // A rule may contain an equals sign as well. The text before it then matches none of the
        // three keys, and the line reaches CompileRuleLine whole.
        if (key.compare(QLatin1String("State"), Qt::CaseInsensitive) == 0) {
            bool cs = false;
            // "State=Comment, CaseSensitive" gives the name "Comment" and a true flag; any other
            // word after the comma leaves the flag false.
            const int comma = value.indexOf(u',');
            if (comma >= 0) {
                cs = TrimCtl(QStringView(value).mid(comma + 1))
                         .compare(caseWord, Qt::CaseInsensitive) == 0;
                value = TrimCtl(QStringView(value).left(comma));
            }
            FStates.append(value);
            // Both lists grow together: a state's number is its index in each of them.
            FStateCase.append(cs);
            if (cs)
                FCaseSensitive = true;
            return;
        }
        if (key.compare(QLatin1String("Token"), Qt::CaseInsensitive) == 0) {
            const int open = L.indexOf(u'{');
            const int close = L.indexOf(u'}');
            if (open >= 0 && close > open) {
                // "Token=Keyword {Reserved words}" gives the token "Keyword", the description
                // "Keyword=Reserved words", and "Reserved words" as the block of the rules below.
                // A token without braces clears the block, so the one before does not carry on.
                FCurrentBlock = L.mid(open + 1, close - open - 1);
                const int blank = value.indexOf(u' ');
                if (blank >= 0)
                    value = value.left(blank);
            } else {
                FCurrentBlock.clear();
            }
            FTokens.append(value);
            FDescriptions.append(value + u'=' + FCurrentBlock);
            return;
        }
        if (key.compare(QLatin1String("Delimiters"), Qt::CaseInsensitive) == 0) {
            FDelimiters = value; // no notification: the compile sends one at its end
            return;
        }
    }
    CompileRuleLine(L, LineNo);
}

void TEasyParser::CompileRuleLine(const QString& L, int LineNo) {
    QString rest = L;
    // Cuts the next field off rest. A quoted field runs to its closing quote, blanks included, and
    // keeps its quotes, since AddRule tells literal words by them; without a closing quote it
    // takes the rest of the line. Other fields end at a blank, so an unquoted pattern cannot
    // contain one. "Main 'end if' Main Key" gives Main, 'end if', Main, Key and an empty
    // directive.
    auto nextField = [&rest]() {
        QString field;
        if (rest.startsWith(u'\'')) {
            const int q = rest.indexOf(u'\'', 1);
            if (q < 0) {
                field = rest;
                rest.clear();
            } else {
                field = rest.left(q + 1);
                rest = rest.mid(q + 1);
            }
        } else {
            const int blank = rest.indexOf(u' ');
            if (blank < 0) {
                field = rest;
                rest.clear();
            } else {
                field = rest.left(blank);
                rest = rest.mid(blank);
            }
        }
        rest = TrimCtl(rest);
        return TrimCtl(field);
    };
    const QString stateName = nextField();
    const QString pattern = nextField();
    const QString nextName = nextField();
    const QString tokenName = nextField();
    const QString directive = nextField();

    // Blank lines leave quietly here; the checks below would report them as having no state name.
    if (TrimCtl(L).isEmpty())
        return;
    const int state = IndexOfCI(FStates, stateName);
    const int next = IndexOfCI(FStates, nextName);
    const int token = IndexOfCI(FTokens, tokenName);
    if (state < 0 || next < 0 || token < 0 || pattern.isEmpty()) {
        QString why;
        // Only the first problem found is reported. A leading blank ends the first field at once,
        // which is how the state name comes out empty.
        if (stateName.isEmpty())
            why = QStringLiteral("no state name (the line starts with a blank)");
        else if (state < 0)
            why = QStringLiteral("unknown state \"%1\"").arg(stateName);
        else if (pattern.isEmpty())
            why = QStringLiteral("no pattern");
        else if (next < 0)
            why = QStringLiteral("unknown state \"%1\"").arg(nextName);
        else
            why = QStringLiteral("unknown token \"%1\"").arg(tokenName);
        AddMessage(LineNo, QStringLiteral("rule dropped: %1").arg(why), false);
        return;
    }
    TEasySpecialDirective special = 0;
    // Directives are matched exactly, case included. An unknown one leaves special at 0 and the
    // rule is still added as a plain one.
    if (directive == QLatin1String("SaveState"))
        special = sdSaveState;
    else if (directive == QLatin1String("LoadState"))
        special = sdLoadState;
    else if (directive == QLatin1String("Heredoc"))
        special = sdHeredoc;
    else if (directive == QLatin1String("Lookahead:Jsx"))
        special = sdLookaheadJsx;
    else if (directive == QLatin1String("Lookahead:JsxEnded"))
        special = sdLookaheadJsxEnded;
    try {
        GetParserState(state)->AddRule(pattern, next, token, FCurrentBlock, special, LineNo);
    } catch (const EEasyRegExprError& e) {
        // The bad rule is left out and the rest of the scheme still compiles.
        AddMessage(LineNo, e.Message(), true);
    }
}

bool TEasyParser::StateCaseSensitive(int State) const {
    return State >= 0 && State < FStateCase.size() && FStateCase[State];
}

TEasyParserState* TEasyParser::GetParserState(int State) {
    if (State < 0)
        return nullptr;
    // Fills the list up to State, so asking for 3 on an empty list makes 0 to 3. A state takes its
    // case flag when it is made and keeps it; a number beyond the declared states ignores case.
    while (int(FParserStates.size()) <= State) {
        const int k = int(FParserStates.size());
        FParserStates.push_back(
            std::make_unique<TEasyParserState>(this, k < FStateCase.size() && FStateCase[k]));
    }
    return FParserStates[State].get();
}

// Unlike GetParserState this creates nothing, so highlighting leaves the tables as they are.
// ParseRun treats a null result as an unknown state.
const TEasyParserState* TEasyParser::ParserState(int State) const {
    if (State < 0 || State >= int(FParserStates.size()))
        return nullptr;
    return FParserStates[State].get();
}

// Adds one rule to the compiled tables without touching FRules, so the next compile loses it. A
// pattern error passes to the caller instead of becoming a message, and no change notification is
// sent.
TEasyParserRegExpr* TEasyParser::AddHighlighterRule(int State, int NextState,
                                                    TEasySpecialDirective Special,
                                                    const QString& Block, const QString& Pattern,
                                                    int Token) {
    if (State < 0 || NextState < 0 || Token < 0 || Pattern.isEmpty())
        return nullptr;
    TEasyParserRegExpr* added =
        GetParserState(State)->AddRule(Pattern, NextState, Token, Block, Special);
    // The new rule may lead to another state, which changes the answer of LinesIndependent.
    UpdateRuleTarget();
    return added;
}

// ---------------------------------------------------------------------------------------------
// TEasyParser: the tokenizer

qint64 TEasyParser::LineStepBudget(int LineLength) {
    // A line of 100 characters may use 1025600 steps. The product is taken in 64 bits, so a very
    // long line does not overflow it.
    return 1000000 + qint64(256) * std::max(0, LineLength);
}

void TEasyParser::NoteCapped(const TEasyParserRegExpr* X, TEasyHighlightStats* Stats) const {
    if (!X)
        return;
    FLastCappedRuleLine = X->SchemeLine;
    // Stats keeps the first rule that was cut short, while FLastCappedRuleLine follows the latest
    // one.
    if (Stats && Stats->CappedRuleLine < 0) {
        Stats->CappedRuleLine = X->SchemeLine;
        Stats->CappedRule = X->Expression();
    }
}

// Looks for the rule that applies at Pos: literal words first, then the closing line of an open
// heredoc, then the patterns, newest first. On success State, Token and Len are set, with the
// rule's directives in Special; on false State is unchanged and the caller picks a default run.
bool TEasyParser::FindRule(const TEasyParserState& St, int& State, QStringView S, int Pos,
                           TSpecialParamRec& Params, TEasySpecialDirective& Special, int& SaveState,
                           int& Token, int& Len, TEasyHighlightStats* Stats) const {
    const int n = int(S.size());
    // On an empty line or at the line end there is no character, and code 0 selects the bucket
    // instead.
    const char16_t c = Pos < n ? S[Pos].unicode() : 0;
    const bool lineStart = Pos == 0;
    Special = 0;
    const TEasyParserRule* bucket = St.Bucket(TEasyRegExpr::Bucket(c, St.CaseSensitive()));

    // Literal words first. A word runs on over letters and digits above ASCII too, so a
    // keyword followed by one ("classé") is not taken out of the name it begins.
    if (bucket && bucket->Values.Count() > 0 && EasyIsWordChar(c)) {
        int wlen = 0;
        while (Pos + wlen < n && (EasyIsWordChar(S[Pos + wlen].unicode()) ||
                                  EasyIsUnicodeWordChar(S[Pos + wlen].unicode())))
            ++wlen;
        int len = 0;
        if (const TEasyRule* r = bucket->FindWord(S, Pos, wlen, len)) {
            State = r->State;
            Token = r->Token;
            if (r->Special & sdSaveState)
                SaveState = State;
            if (r->Special & sdLoadState)
                State = SaveState;
            Len = len;
            return true;
        }
    }

    // The closing line of the heredoc being read comes before the state's own patterns.
    const TEasyHeredocState& h = Params.Heredoc;
    // Only the line start counts, and only while the parser is in the state the heredoc's body is
    // read in; in a state nested inside it the identifier is ordinary text.
    if (lineStart && !h.Id.isEmpty() && h.State == State) {
        int len = 0;
        if (MatchHeredocClose(S, h.Id, St.CaseSensitive(), len)) {
            Params.StringData.clear();
            // h refers to Params.Heredoc itself, so the return state and token have to be taken
            // before the record is reset below.
            State = h.ReturnState;
            Token = h.Token;
            Special = sdHeredocend;
            Params.Heredoc = TEasyHeredocState();
            Len = std::max(1, len);
            return true;
        }
    }

    // A heredoc's closing line needs no rule for its first character, so a null bucket is only
    // given up on here.
    if (!bucket || (Stats && Stats->BudgetExhausted))
        return false;
    TEasyRegExprContext& ctx = Scratch();
    TEasyRegExprMatch m;
    for (int i = int(bucket->Expressions.size()) - 1; i >= 0; --i) {
        const TEasyParserRegExpr* X = bucket->Expressions[i];
        const bool ok = X->Match(ctx, S, Pos, lineStart, m);
        // The context is shared by all matches on this thread, so its Capped and Steps are read
        // right after the match they belong to.
        if (ctx.Capped)
            NoteCapped(X, Stats);
        if (Stats) {
            Stats->Steps += ctx.Steps;
            // A budget of 0 means no limit. Going over it discards even a match just found: this
            // run becomes a default one, and the next takes the rest of the line in one piece.
            if (Stats->Budget > 0 && Stats->Steps > Stats->Budget) {
                Stats->BudgetExhausted = true;
                NoteCapped(X, Stats);
                return false;
            }
        }
        if (!ok)
            continue;
        // The directives of this match; the rule itself is never changed.
        TEasySpecialDirective sp = X->Rule.Special;
        // Tells ParseRun that the pattern itself took in the line end, so the state's "$" rule is
        // not applied on top of it.
        if (m.LineEndMatched)
            sp |= sdLineEndMatched;
        Params.StringData.clear();
        // Saves the state the rule was found in, so this has to come before State is overwritten
        // below.
        if (sp & sdSaveState)
            SaveState = State;
        if (sp & sdHeredoc) {
            // StartToken holds a state number, the one to go back to when the heredoc closes.
            Params.StartToken = State;
            if (!m.Captures.empty())
                Params.StringData = S.mid(m.Captures[0].first, m.Captures[0].second).toString();
        }
        // The callback decides whether this rule applies; without one, or when it declines, the
        // search goes on with the next older rule. The save directive is taken off first and put
        // back only if the last JsxIsOpeningTag entry is true.
        if (sp & sdLookaheadJsx) {
            sp &= ~sdSaveState;
            Params.StringData.clear();
            bool opening = false, closing = false;
            if (!JsxLookaheadFunction ||
                !JsxLookaheadFunction(sp, Params, S.mid(Pos), opening, closing))
                continue;
            if (!Params.JsxIsOpeningTag.isEmpty() && Params.JsxIsOpeningTag.last()) {
                sp |= sdSaveState;
                SaveState = State;
            }
        }
        // The callback gets the matched text in StringData. The load directive counts only after
        // it has agreed, so a refused match takes no saved state back.
        if (sp & sdLookaheadJsxEnded) {
            sp &= ~sdLoadState;
            if (!JsxLookaheadFunction)
                continue;
            Params.StringData = S.mid(Pos, std::min(m.Length, n - Pos)).toString();
            bool opening = false, closing = false;
            if (!JsxLookaheadFunction(sp, Params, S.mid(Pos), opening, closing))
                continue;
            sp |= sdLoadState;
        }
        State = X->Rule.State;
        Token = X->Rule.Token;
        Special = sp;
        // A loading rule ignores its own next state and returns to the saved one.
        if (sp & sdLoadState)
            State = SaveState;
        // A pattern may match no characters; counting that as 1 keeps the position moving. Len can
        // therefore reach past the line end, and HighlightLine clips the run.
        Len = std::max(1, m.Length);
        return true;
    }
    return false;
}

// Takes one run starting at Pos, moves Pos behind it and returns its token, or -1 when State has
// no table. State, SaveState and the parameters are updated for the next run. Pos always grows,
// even on an empty line, where it ends beyond the length.
int TEasyParser::ParseRun(int& State, QStringView S, TSpecialParamRec& SpecialParams,
                          TEasySpecialDirective& Special, int& SaveState, int& Pos,
                          TEasyHighlightStats* Stats) const {
    const int n = int(S.size());
    const TEasyParserState* st = ParserState(State);
    if (!st) {
        // Unknown state: the rest of the line has no style.
        Special = 0;
        Pos = std::max(Pos + 1, n);
        return -1;
    }
    int token = 0;
    int len = 0;
    if (Stats && Stats->BudgetExhausted) {
        // The line used up its budget: the rest of it is one run in the current state.
        Special = 0;
        len = std::max(1, n - Pos);
    } else if (!FindRule(*st, State, S, Pos, SpecialParams, Special, SaveState, token, len,
                         Stats)) {
        // No rule: a word and the blanks after it, or one character, with token 0.
        Special = 0;
        token = 0;
        len = 0;
        // "foo  bar" gives a run of 5, the word with its two blanks. A character of code 0 is not
        // counted as a blank and becomes a run of its own.
        while (Pos + len < n && EasyIsWordChar(S[Pos + len].unicode()))
            ++len;
        while (Pos + len < n && S[Pos + len].unicode() >= 1 && S[Pos + len].unicode() <= 32)
            ++len;
        if (len == 0)
            len = 1;
    }
    Pos += len;
    int result = token;

    if (Special & sdHeredoc) {
        // The heredoc's body is read in the new state until a line closes it.
        if (!SpecialParams.StringData.isEmpty()) {
            SpecialParams.Heredoc.Id = SpecialParams.StringData;
            // By now State is the body's state, while StartToken still has the one before the
            // rule. A rule from state 0 to 2 that captures EOT stores EOT, 2 and 0, and its token
            // is used again for the closing line.
            SpecialParams.Heredoc.State = State;
            SpecialParams.Heredoc.ReturnState = SpecialParams.StartToken;
            SpecialParams.Heredoc.Token = result;
        } else {
            SpecialParams.Heredoc = TEasyHeredocState();
        }
    }

    if (!(Special & sdLineEndMatched) && Pos >= n) {
        // The line-end rule belongs to the state after the run, not the one it began in. If a
        // comment opens as the last run and its state has a "$" rule back to 0, the next line
        // starts in 0 and the run takes that rule's token.
        const TEasyParserState* after = ParserState(State);
        if (after && !after->SpecialExpr().empty()) {
            const TEasyParserRegExpr* eol = after->SpecialExpr().back().get();
            State = eol->Rule.State;
            // A run that took a saved state back (an island's closing tag) keeps its own
            // token: only the state it returned to ends with the line.
            if (!(Special & sdLoadState))
                result = eol->Rule.Token;
        }
    }
    return result;
}

void TEasyParser::SetCurrentLine(int Value) {
    if (FCurrentLine == Value)
        return;
    FCurrentLine = Value;
    LineChanged();
}

void TEasyParser::LineChanged() {}

int TEasyParser::ParseString(int& State, QStringView S, TSpecialParamRec& SpecialParams,
                             TEasySpecialDirective& Special, int& SaveState, int& Pos) {
    FCurrentState = State;
    // A position of 0 marks a new line and refills its step budget, so the runs of a line have to
    // be asked for in order from its start.
    if (Pos <= 0) {
        FLineStats.Steps = 0;
        FLineStats.Budget = LineStepBudget(int(S.size()));
        FLineStats.BudgetExhausted = false;
    }
    return ParseRun(State, S, SpecialParams, Special, SaveState, Pos, &FLineStats);
}

// Splits a line into runs that follow each other without gaps, and leaves in State what the next
// line starts from. The step count begins afresh for each line, but a capped rule noted in Stats
// stays, so one Stats used over many lines names the first.
void TEasyParser::HighlightLine(QStringView Line, TEasyParserLineState& State,
                                std::vector<TEasyTokenRun>* Runs,
                                TEasyHighlightStats* Stats) const {
    TEasyHighlightStats local;
    TEasyHighlightStats& stats = Stats ? *Stats : local;
    const int n = int(Line.size());
    stats.Steps = 0;
    stats.Budget = LineStepBudget(n);
    stats.BudgetExhausted = false;
    if (Runs)
        Runs->clear();
    int pos = 0;
    // The body runs once even for an empty line, so a line-end rule can still change the state
    // there. No run is stored for it, because start is not below n.
    do {
        const int start = pos;
        TEasySpecialDirective special = 0;
        const int token =
            ParseRun(State.State, Line, State.Params, special, State.SaveState, pos, &stats);
        if (pos <= start)
            pos = start + 1;
        if (Runs && start < n)
            Runs->push_back({start, std::min(pos, n) - start, token});
        // Has to follow each run at once: a later run on the same line may take back the state
        // saved by this one.
        State.ApplyDirective(special);
    } while (pos < n);
}

TEasyParserLineState TEasyParser::InitialLineState() const {
    return TCustomEasyParser::InitialLineState();
}

void TEasyParser::GetFont(int, TEasyColor& AFontColor, TEasyFontStyles& AFontStyle) const {
    AFontColor = EasyNoColor;
    AFontStyle = 0;
}

TEasyColor TEasyParser::GetColor(int) const {
    return EasyNoColor;
}
TEasyColor TEasyParser::GetDefaultColor() const {
    return EasyNoColor;
}
int TEasyParser::GetStyleCount() const {
    return int(FTokens.size());
}
// The result is the token's index in the scheme, the same number the runs carry, or -1 for an
// unknown name.
int TEasyParser::GetStyleByName(const QString& AName) const {
    return IndexOfCI(FTokens, AName);
}

// ---------------------------------------------------------------------------------------------
// TEasySourceParser

void TEasySourceParser::Reset() {
    if (!FStrings)
        throw EEasyParserError(QStringLiteral("Strings can't be nil"));
    FLineIndex = 0;
    FPosition = 0;
    FTokenPosition = 0;
    FToken = 0;
    FState = InitialLineState();
    FLine = FStrings->isEmpty() ? QString() : FStrings->first();
    FSaveStack.clear();
}

// Moves to the next line that has text. Empty lines are passed over without parsing, so they leave
// FState as it is. At the end of the list the line is cleared and the token becomes -1.
bool TEasySourceParser::NextLine() {
    FPosition = 0;
    FTokenPosition = 0;
    const int count = FStrings ? int(FStrings->size()) : 0;
    for (;;) {
        ++FLineIndex;
        if (FLineIndex >= count) {
            FLine.clear();
            FToken = -1;
            return false;
        }
        FLine = FStrings->at(FLineIndex);
        if (!FLine.isEmpty())
            return true;
    }
}

int TEasySourceParser::NextToken() {
    FTokenPosition = FPosition;
    // Also covers an empty first line, which Reset takes as it is. NextLine puts both positions
    // back to 0, so the token start noted above stays right after a change of line.
    while (FLine.isEmpty() || FPosition >= FLine.size()) {
        if (!NextLine())
            return FToken = -1;
    }
    TEasySpecialDirective special = 0;
    FToken = ParseString(FState.State, FLine, FState.Params, special, FState.SaveState, FPosition);
    if (FPosition <= FTokenPosition)
        FPosition = FTokenPosition + 1; // every token takes at least one character
    FState.ApplyDirective(special);
    return FToken;
}

// Reads the next token for real and then goes back. The text has to be fetched before the restore,
// since TokenString cuts it out by the current line and positions. An exception restores the place
// as well.
int TEasySourceParser::PeekToken(QString& S) {
    SaveParserState();
    int token = -1;
    try {
        token = NextToken();
        S = TokenString();
    } catch (...) {
        RestoreParserState();
        throw;
    }
    RestoreParserState();
    return token;
}

QString TEasySourceParser::TokenString() const {
    return FLine.mid(FTokenPosition, FPosition - FTokenPosition);
}

bool TEasySourceParser::EndOfSource() const {
    return FToken == -1 || !FStrings || FLineIndex >= FStrings->size();
}

int TEasySourceParser::GetLineIndex() const {
    return FLineIndex;
}

void TEasySourceParser::SaveParserState() {
    // The text of the line is not saved, only its index; this stack holds reading places and is
    // separate from the saved states inside FState.
    FSaveStack.push_back({FState, FToken, FPosition, FTokenPosition, FLineIndex});
}

void TEasySourceParser::RestoreParserState() {
    if (FSaveStack.empty())
        return;
    const TEasyParserSaveState s = FSaveStack.back();
    FSaveStack.pop_back();
    FState = s.SaveState;
    FToken = s.SaveToken;
    FPosition = s.SavePos;
    FTokenPosition = s.SaveTokenPos;
    // The line is fetched again only when the index has changed, so the list of strings must stay
    // the same between saving and restoring. An index outside the list gives an empty line.
    if (s.SaveIndex != FLineIndex) {
        FLine = (FStrings && s.SaveIndex >= 0 && s.SaveIndex < FStrings->size())
                    ? FStrings->at(s.SaveIndex)
                    : QString();
    }
    FLineIndex = s.SaveIndex;
}
