#pragma once
// The highlighter: the abstract interface every document and painter talks to, and the
// scheme-driven highlighter that compiles a plain-text scheme (states, tokens, rules) into
// per-state lookup tables and splits lines into styled runs.
//
// Highlighting is a pure function of (line text, state at the line start) -> (runs, state at
// the line end). Everything that depends on earlier lines, the heredoc being read included,
// travels in TEasyParserLineState; the compiled tables are not touched while highlighting, so
// one highlighter serves any number of documents, views, printing, export and the code index,
// also from worker threads (as long as nobody recompiles it meanwhile).
//
//     TEasyEditorParser parser;                  // or TEasyParser without styles
//     parser.SetRulesText(schemeText);           // compiles; see CompileError()
//     TEasyParserLineState state = parser.InitialLineState();
//     std::vector<TEasyTokenRun> runs;
//     for (const QString& line : lines) {
//         parser.HighlightLine(line, state, &runs); // runs: (start, length, token)
//         // store `state` with the line; re-highlight a changed line and the ones after it
//         // until the new end state equals the stored one
//     }
#include "editor/model/easyclasses.h"
#include "editor/model/easyregexpr.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class TCustomEasyEditorColors;
class TCustomEasyParser;
class TEasyParser;

// Colour values: 0x00BBGGRR for a plain colour, 0xFF0000nn for system colour nn, and
// EasyNoColor (-1) for "no colour, use the default".
using TEasyColor = qint32;
constexpr TEasyColor EasyNoColor = -1;

// Font style bits.
using TEasyFontStyles = quint8;
enum TEasyFontStyle : quint8 {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// Directives a rule can carry, as bits of TEasySpecialDirective.
using TEasySpecialDirective = quint8;
enum TEasySpecialDirectiveSet : quint8 {
    sdNone = 1,
    sdSaveState = 2,
    sdLoadState = 4,
    sdHeredoc = 8,
    sdHeredocend = 16,
    sdLookaheadJsx = 32,
    sdLookaheadJsxEnded = 64,
    sdLineEndMatched = 128,
};

// The heredoc being read: the identifier that closes it, the state its body is read in, the
// state to return to and the token of the closing line. Empty Id: no heredoc open.
struct TEasyHeredocState {
    QString Id;
    int State = -1;
    int ReturnState = -1;
    int Token = -1;

    bool operator==(const TEasyHeredocState& o) const {
        return State == o.State && ReturnState == o.ReturnState && Token == o.Token && Id == o.Id;
    }
};

// Directive parameters handed from run to run and from line to line.
struct TSpecialParamRec {
    int StartToken = 0; // state that was current when a heredoc rule matched (transient)
    QString StringData; // heredoc identifier, or the text handed to the JSX callback (transient)
    QList<bool> JsxIsOpeningTag; // kept by the JSX callback
    QList<bool> JsxIsClosingTag;
    TEasyHeredocState Heredoc; // the open heredoc

    // The transient fields are always written before they are read, so they do not count.
    bool operator==(const TSpecialParamRec& o) const {
        return Heredoc == o.Heredoc && JsxIsOpeningTag == o.JsxIsOpeningTag &&
               JsxIsClosingTag == o.JsxIsClosingTag;
    }
};

// Everything highlighting carries from the end of one line to the start of the next. Cheap to
// copy (the lists are implicitly shared and usually empty) and to compare: a document stores
// one per line and re-highlights until the stored and the new end state are equal.
struct TEasyParserLineState {
    int State = 0;
    int SaveState = 0;
    QList<int> SaveStack; // states pushed by rules with SaveState, popped by LoadState
    TSpecialParamRec Params;

    // The deepest save-state stack a line carries. Real nesting stays far below it; text that
    // only ever opens would otherwise make every line carry a longer copy than the one above.
    static constexpr int MaxSaveStack = 128;
    // What every caller of ParseString does after a run: with sdSaveState push SaveState (past
    // MaxSaveStack the outermost level is given up), with sdLoadState pop it. SaveState stays
    // the top of the stack, which is the state a LoadState rule takes back inside the run
    // (where a line-end rule of that state can still apply).
    void ApplyDirective(TEasySpecialDirective Special);

    bool operator==(const TEasyParserLineState& o) const {
        return State == o.State && SaveState == o.SaveState && SaveStack == o.SaveStack &&
               Params == o.Params;
    }
    bool operator!=(const TEasyParserLineState& o) const { return !(*this == o); }
};

// The highlighter state at a line's end as a document keeps it, one value per line. The two
// states are inline; the save-state stack and the directive parameters (an open heredoc, JSX
// tags) sit in an immutable record that equal states share: most lines have none, and the
// lines inside one nesting or one heredoc point at the same one. Copying costs a reference
// count and comparing two integers and a pointer (the records are compared only when two equal
// ones were made apart). Immutable, so a value may be read from any thread.
class TEasyLineState {
public:
    TEasyLineState() = default;
    // The stored form of a working state, without its transient directive fields. When the
    // stack and the parameters equal Share's, the value takes Share's record.
    explicit TEasyLineState(const TEasyParserLineState& State,
                            const TEasyLineState* Share = nullptr);

    int State() const { return FState; }
    int SaveState() const { return FSaveState; }
    const QList<int>& SaveStack() const;
    const TSpecialParamRec& Params() const;
    // The working state to highlight the next line with (its lists share this value's data).
    TEasyParserLineState ToParserState() const;
    // True when both values point at the same record (or at none).
    bool SharesRecord(const TEasyLineState& o) const { return FTail == o.FTail; }

    bool operator==(const TEasyLineState& o) const {
        return FState == o.FState && FSaveState == o.FSaveState &&
               (FTail == o.FTail || SameTail(o.FTail.get()));
    }
    // Against a working state, without building a value from it.
    bool operator==(const TEasyParserLineState& o) const;

private:
    friend class TEasyStrings; // packs the value into its line record and side table

    struct TTail {
        QList<int> SaveStack;
        TSpecialParamRec Params; // transient fields cleared
    };
    bool SameTail(const TTail* o) const;
    // Whether State's stack and parameters are what T (null: none) holds.
    static bool TailEquals(const TTail* T, const TEasyParserLineState& State);

    qint32 FState = 0;
    qint32 FSaveState = 0;
    std::shared_ptr<const TTail> FTail; // null: empty stack, default parameters
};

// One styled run of a line: UTF-16 offset, length, token number (= style index; -1 no style).
struct TEasyTokenRun {
    int Start;
    int Length;
    int Token;

    bool operator==(const TEasyTokenRun& o) const {
        return Start == o.Start && Length == o.Length && Token == o.Token;
    }
};

// Work accounting of one line. A rule that needs more steps than its match limit fails; when
// the whole line exceeds its budget the rest of the line becomes one run of token 0.
struct TEasyHighlightStats {
    qint64 Steps = 0;
    qint64 Budget = 0; // 0: no budget
    bool BudgetExhausted = false;
    int CappedRuleLine = -1; // scheme line (1-based) of the first rule that hit a limit
    QString CappedRule;      // its pattern
};

// Raised by the tokenizer on misuse ("Strings can't be nil").
class EEasyParserError : public EProgramError {
public:
    using EProgramError::EProgramError;
};

// Called by the painter for every run after it took the style's colours; may change them.
using TCustomStyleFunction = std::function<void(
    TCustomEasyParser* Sender, QObject* Edit, int Char, int Line, int WrapLine, int AData,
    const QString& LineStr, int PosInLine, const QString& S, const QString& FmtS,
    TEasyColor& AColor, TEasyColor& AFontColor, TEasyFontStyles& AFontStyle)>;

// Answers rules with the directives Lookahead:Jsx and Lookahead:JsxEnded. P is the line from
// the match position on.
using TJsxLookaheadFunction =
    std::function<bool(TEasySpecialDirective Special, TSpecialParamRec& ASpecialParams,
                       QStringView P, bool& IsOpening, bool& IsClosing)>;

// Change notification of a highlighter: (highlighter, 0) after a recompile or a style change.
using TEasyParserNotifyEvent = std::function<void(TCustomEasyParser* Sender, int Param)>;

// The abstract highlighter: what documents, painters and exporters rely on.
class TCustomEasyParser {
public:
    TCustomEasyParser();
    virtual ~TCustomEasyParser();
    TCustomEasyParser(const TCustomEasyParser&) = delete;
    TCustomEasyParser& operator=(const TCustomEasyParser&) = delete;

    // The name the program gives the highlighter; it also names the highlighter's scheme file.
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    // A number the program keeps with the highlighter.
    qintptr Tag() const { return FTag; }
    void SetTag(qintptr Value) { FTag = Value; }

    int InitialState() const { return FInitialState; }
    void SetInitialState(int Value) { FInitialState = Value; }
    const QString& Delimiters() const { return FDelimiters; }
    void SetDelimiters(const QString& Value);
    const QStringList* Strings() const { return FStrings; }
    void SetStrings(const QStringList* Value) { FStrings = Value; }

    TCustomStyleFunction CustomStyleFunction;

    // Registers a listener under Receiver (one registration per receiver). OnRemove, when
    // given, is told that the highlighter is going away (from its destructor: use the pointer
    // only to drop references to it).
    void AddChangeNotifier(const void* Receiver, TEasyParserNotifyEvent Proc,
                           std::function<void(TCustomEasyParser*)> OnRemove = {});
    void RemoveChangeNotifier(const void* Receiver);

    virtual void NotifyChanged();
    virtual void ExchangeColors(TCustomEasyEditorColors* Colors, bool ToStyles);
    virtual void Reset();
    virtual int NextToken();
    virtual int PeekToken(QString& S);
    virtual bool EndOfSource() const;
    virtual QString TokenString() const;
    virtual int GetLineIndex() const;
    virtual void GetFont(int Style, TEasyColor& AFontColor, TEasyFontStyles& AFontStyle) const = 0;
    virtual TEasyColor GetColor(int Style) const = 0;
    virtual TEasyColor GetDefaultColor() const = 0;
    virtual int GetStyleCount() const = 0;
    virtual void ColorChanged(TEasyColor Color);
    virtual int GetStyleByName(const QString& AName) const;

    // A whole line at once, with the save-state stack handled as a document does. The base
    // highlighter has no rules: the line is one run without style. This is the only way the
    // abstract highlighter highlights: it touches nothing of the highlighter, so documents,
    // views and worker threads share one highlighter (as long as nobody recompiles it).
    virtual void HighlightLine(QStringView Line, TEasyParserLineState& State,
                               std::vector<TEasyTokenRun>* Runs,
                               TEasyHighlightStats* Stats = nullptr) const;
    // The state the first line of a document starts with.
    virtual TEasyParserLineState InitialLineState() const;
    // True when every line starts in the initial state whatever the lines above hold: a line
    // can then be highlighted alone, without the lines above it. The base highlighter has no
    // rules and never changes the state.
    virtual bool LinesIndependent() const { return true; }

protected:
    QString FName;
    qintptr FTag = 0;
    int FInitialState = 0;
    QString FDelimiters;
    const QStringList* FStrings = nullptr;

private:
    TEasyNotifierList FNotifiers;
};

// What a rule does when it matches.
struct TEasyRule {
    int State = 0;
    int Token = 0;
    TEasySpecialDirective Special = 0;
};

// A compiled pattern rule.
class TEasyParserRegExpr : public TEasyRegExpr {
public:
    TEasyParserRegExpr(const QString& RegExpr, bool CaseSensitive)
        : TEasyRegExpr(RegExpr, CaseSensitive) {}
    TEasyRule Rule;
    int Block = -1;      // index into the state's Blocks, or -1
    int SchemeLine = -1; // 1-based line of the scheme that declared it
};

// One bucket of a state: the literal words and the patterns that can start with its character.
class TEasyParserRule {
public:
    explicit TEasyParserRule(bool CaseSensitive) : Values(CaseSensitive) {}
    // The literal words; each entry's object is its rule in WordRules. With phrases (words
    // holding blanks) the longest phrase that matches wins.
    TFastStringList Values;
    std::vector<std::unique_ptr<TEasyRule>> WordRules;
    // The rule of the word equal to the WordLen characters at Pos of S, or of the longest
    // phrase starting with them; Len gets the matched length. Null when nothing matches.
    const TEasyRule* FindWord(QStringView S, int Pos, int WordLen, int& Len) const;
    // Tried from the last to the first.
    std::vector<const TEasyParserRegExpr*> Expressions;
};

// The compiled rules of one state. Buckets are indexed by TEasyRegExpr::Bucket of a line's
// character: 0..255 for those codes (upper-cased when the state ignores case), 256 for the rest.
class TEasyParserState {
public:
    static constexpr int BucketCount = 257;

    TEasyParserState(TEasyParser* Parser, bool CaseSensitive);

    // Installs one rule; returns the pattern object for a pattern rule, null for a literal word.
    // Raises EEasyRegExprError for a bad pattern.
    TEasyParserRegExpr* AddRule(const QString& ARule, int AState, int AToken, const QString& ABlock,
                                TEasySpecialDirective ASpecial, int SchemeLine = -1);
    TEasyParserRegExpr* AddExpression(const QString& ARule, int AState, int AToken,
                                      const QString& ABlock, TEasySpecialDirective ASpecial,
                                      int SchemeLine = -1);
    // False when Value is a quoted literal word (the quotes are then removed).
    static bool IsRegExpression(QString& Value);

    bool CaseSensitive() const { return FCaseSensitive; }
    const QStringList& Blocks() const { return FBlocks; }
    const TEasyParserRule* Bucket(int Index) const { return FRuleArray[Index].get(); }
    const std::vector<std::unique_ptr<TEasyParserRegExpr>>& Expressions() const {
        return FExpressions;
    }
    // End-of-line rules (pattern "$"), in declaration order.
    const std::vector<std::unique_ptr<TEasyParserRegExpr>>& SpecialExpr() const {
        return FSpecialExpr;
    }

private:
    TEasyParserRule& EnsureBucket(int Index);

    std::array<std::unique_ptr<TEasyParserRule>, BucketCount> FRuleArray;
    std::vector<std::unique_ptr<TEasyParserRegExpr>> FExpressions;
    std::vector<std::unique_ptr<TEasyParserRegExpr>> FSpecialExpr;
    QStringList FBlocks;
    bool FCaseSensitive;
    TEasyParser* FParser;
};

// A compile message: a pattern that did not compile (Error) or a rule line that was dropped.
struct TEasySchemeMessage {
    int Line; // 1-based line of the scheme
    QString Text;
    bool Error;
};

// The scheme-driven highlighter.
class TEasyParser : public TCustomEasyParser {
public:
    TEasyParser();
    ~TEasyParser() override;

    // The scheme text; any change recompiles at once.
    const QStringList& Rules() const { return FRules; }
    void SetRules(const QStringList& Value);
    void SetRulesText(const QString& Value);
    virtual void Compile();

    const QStringList& States() const { return FStates; }
    bool StateCaseSensitive(int State) const;
    const QStringList& Tokens() const { return FTokens; }
    const QStringList& Descriptions() const { return FDescriptions; } // "name=description"
    const QString& Language() const { return FLanguage; }
    const QString& Copyright() const { return FCopyright; }
    const QString& EMail() const { return FEMail; }
    const QString& WWW() const { return FWWW; }
    bool CaseSensitive() const { return FCaseSensitive; }

    // The compiled state, created (with every missing one below it) on first use.
    TEasyParserState* GetParserState(int State);
    int ParserStateCount() const { return int(FParserStates.size()); }
    const TEasyParserState* ParserState(int State) const;
    TEasyParserRegExpr* AddHighlighterRule(int State, int NextState, TEasySpecialDirective Special,
                                           const QString& Block, const QString& Pattern, int Token);

    // Messages of the last compile: the first error is what CompileError() tells.
    const QList<TEasySchemeMessage>& CompileMessages() const { return FMessages; }
    QString CompileError() const;
    int CompileErrorLine() const;

    TJsxLookaheadFunction JsxLookaheadFunction;

    // The run-by-run tokenizer step of TEasySourceParser: one run of a line, State in/out, Pos
    // (0-based) in/out; returns the run's token (-1: no style). Call while Pos < S.size(),
    // exactly once for an empty line. With sdSaveState in Special the caller pushes SaveState;
    // with sdLoadState it pops it (ApplyDirective). It keeps the line's step budget and
    // CurrentState in the highlighter, so it belongs to the thread that owns this highlighter;
    // documents and workers highlight through HighlightLine instead.
    virtual int ParseString(int& State, QStringView S, TSpecialParamRec& SpecialParams,
                            TEasySpecialDirective& Special, int& SaveState, int& Pos);
    int CurrentState() const { return FCurrentState; }
    int CurrentLine() const { return FCurrentLine; }
    void SetCurrentLine(int Value);
    virtual void LineChanged();
    // The same step without touching the highlighter: safe from any thread.
    int ParseRun(int& State, QStringView S, TSpecialParamRec& SpecialParams,
                 TEasySpecialDirective& Special, int& SaveState, int& Pos,
                 TEasyHighlightStats* Stats = nullptr) const;
    void HighlightLine(QStringView Line, TEasyParserLineState& State,
                       std::vector<TEasyTokenRun>* Runs,
                       TEasyHighlightStats* Stats = nullptr) const override;
    TEasyParserLineState InitialLineState() const override;
    // No rule leads to another state than the initial one, and none saves or loads a state,
    // opens a heredoc or looks ahead for script tags.
    bool LinesIndependent() const override;

    // The scheme line of the last rule that hit a match limit or a line budget, -1 when none.
    int LastCappedRuleLine() const { return FLastCappedRuleLine.load(); }
    static qint64 LineStepBudget(int LineLength);

    void GetFont(int Style, TEasyColor& AFontColor, TEasyFontStyles& AFontStyle) const override;
    TEasyColor GetColor(int Style) const override;
    TEasyColor GetDefaultColor() const override;
    int GetStyleCount() const override;
    int GetStyleByName(const QString& AName) const override;

protected:
    // Rebuilds the compiled tables from Rules without notifying anyone.
    void CompileScheme();

private:
    void CompileLine(const QString& L, int LineNo);
    void CompileRuleLine(const QString& L, int LineNo);
    void AddMessage(int LineNo, const QString& Text, bool Error);
    bool FindRule(const TEasyParserState& St, int& State, QStringView S, int Pos,
                  TSpecialParamRec& Params, TEasySpecialDirective& Special, int& SaveState,
                  int& Token, int& Len, TEasyHighlightStats* Stats) const;
    void NoteCapped(const TEasyParserRegExpr* X, TEasyHighlightStats* Stats) const;
    // Finds the one state every rule leads to (FRuleTarget).
    void UpdateRuleTarget();

    QStringList FRules;
    QStringList FStates;
    QList<bool> FStateCase;
    QStringList FTokens;
    QStringList FDescriptions;
    std::vector<std::unique_ptr<TEasyParserState>> FParserStates;
    QString FLanguage, FCopyright, FEMail, FWWW;
    bool FCaseSensitive = false;
    QString FCurrentBlock;
    QList<TEasySchemeMessage> FMessages;
    // The run-by-run path's own state (owning thread only).
    TEasyHighlightStats FLineStats; // budget of the line ParseString is working on
    int FCurrentState = 0;
    int FCurrentLine = 0;
    mutable std::atomic<int> FLastCappedRuleLine{-1};
    // The state every rule leads to; -1 when there are no rules, -2 when rules lead to several
    // states or carry a directive that outlives the line.
    int FRuleTarget = -1;
};

// A tokenizer over a whole list of lines, run by run, with save and restore of its position.
class TEasySourceParser : public TEasyParser {
public:
    void Reset() override;
    int NextToken() override;
    virtual bool NextLine();
    int PeekToken(QString& S) override;
    QString TokenString() const override;
    bool EndOfSource() const override;
    int GetLineIndex() const override;

    void SaveParserState();
    void RestoreParserState();

    int Token() const { return FToken; }
    int LineIndex() const { return FLineIndex; }
    int Position() const { return FPosition; }           // 0-based, next character
    int TokenPosition() const { return FTokenPosition; } // 0-based start of the last token
    const TEasyParserLineState& LineState() const { return FState; }

protected:
    struct TEasyParserSaveState {
        TEasyParserLineState SaveState;
        int SaveToken;
        int SavePos;
        int SaveTokenPos;
        int SaveIndex;
    };

    int FToken = 0;
    int FPosition = 0;
    int FTokenPosition = 0;
    TEasyParserLineState FState;
    QString FLine;
    int FLineIndex = 0;
    std::vector<TEasyParserSaveState> FSaveStack;
};
