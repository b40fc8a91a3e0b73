// Style sheets: rules, declarations, custom properties and selectors.
#include "language/stylesheet.h"

#include "language/cssdeclarations.h"
#include "language/cssstrings.h"
#include "language/markuptags.h"
#include "language/textscan.h"

#include <QHash>

namespace {

constexpr int MaxRuleEntries = 200;
constexpr int MaxNameLength = 200;
constexpr int MaxValueLength = 1000;

// Lower case for the ASCII letters only: the structural strings are ASCII, and the copy keeps
// every position of the text.
QString AsciiLower(const QString& Text) {
    QString result = Text;
    for (QChar& c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return result;
}

bool StartsAt(const QString& Lower, int P, QLatin1String What) {
    return QStringView(Lower).mid(P - 1).startsWith(What);
}

// The trimmed text with each run of blanks made one blank.
QString Normalized(const QString& Text) {
    QString result;
    result.reserve(Text.size());
    bool blank = false;
    for (QChar c : Text) {
        if (IsCssFullBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !result.isEmpty())
            result += u' ';
        blank = false;
        result += c;
    }
    return result;
}

int SelectorType(const QString& Name) {
    return Name.contains(u'#') ? 2 : Name.contains(u'.') ? 1 : 0;
}

// Past the "*/" of the comment whose "/*" is at P; beyond the end when it is not closed.
int SkipComment(const QString& Text, int P) {
    const int close = int(Text.indexOf(QLatin1String("*/"), P + 1));
    return close < 0 ? int(Text.size()) + 1 : close + 3;
}

int SkipBlanksAndComments(const QString& Text, int P) {
    const int len = int(Text.size());
    while (P <= len) {
        const QChar c = Text[P - 1];
        if (IsCssFullBlank(c))
            ++P;
        else if (c == u'/' && CharAt(Text, P + 1) == u'*')
            P = SkipComment(Text, P);
        else
            break;
    }
    return P;
}

// The grouping at-rules, whose header encloses the rules of their block. Cascade layers,
// container queries, scoping and starting styles hold rules as "@media" does.
const QLatin1String GroupingRules[] = {
    QLatin1String("@media"),          QLatin1String("@document"),
    QLatin1String("@supports"),       QLatin1String("@keyframes"),
    QLatin1String("@-moz-keyframes"), QLatin1String("@-webkit-keyframes"),
    QLatin1String("@-o-keyframes"),   QLatin1String("@-moz-document"),
    QLatin1String("@layer"),          QLatin1String("@container"),
    QLatin1String("@scope"),          QLatin1String("@starting-style"),
};

bool IsGroupingRuleAt(const QString& Lower, int P) {
    for (QLatin1String s : GroupingRules)
        if (StartsAt(Lower, P, s))
            return true;
    return false;
}

// From P on an at-rule's "@": the position of the first "{", ";" or "}" after it, which tells
// a block from a statement ("@layer a, b;"); beyond the end of the text when there is none.
int AtRuleHeaderEnd(const QString& Text, int P) {
    const int len = int(Text.size());
    while (P <= len) {
        const QChar c = Text[P - 1];
        if (c == u'{' || c == u';' || c == u'}')
            break;
        if (c == u'"' || c == u'\'') {
            SkipCssString(Text, P, c);
            continue;
        }
        if (c == u'/' && CharAt(Text, P + 1) == u'*') {
            P = SkipComment(Text, P);
            continue;
        }
        ++P;
    }
    return P;
}
// The one-line at-rules, passed over up to their end.
const QLatin1String StatementRules[] = {QLatin1String("@import"), QLatin1String("@charset"),
                                        QLatin1String("@namespace")};

enum class TStop {
    None,
    Comment,
    LineComment,
    Open,
    Close,
    Semicolon,
    Statement,
    Grouping,
    CdoCdc
};

// The structural string at P of the lower-cased text, if any.
TStop StopAt(const QString& Lower, int P, int& Length) {
    const QChar c = Lower[P - 1];
    Length = 1;
    switch (c.unicode()) {
    case u'/':
        if (CharAt(Lower, P + 1) == u'*')
            return TStop::Comment;
        if (CharAt(Lower, P + 1) == u'/')
            return TStop::LineComment;
        return TStop::None;
    case u'{':
        return TStop::Open;
    case u'}':
        return TStop::Close;
    case u';':
        return TStop::Semicolon;
    case u'@':
        for (QLatin1String s : StatementRules)
            if (StartsAt(Lower, P, s))
                return TStop::Statement;
        return IsGroupingRuleAt(Lower, P) ? TStop::Grouping : TStop::None;
    case u'<':
        Length = 4;
        return StartsAt(Lower, P, QLatin1String("<!--")) ? TStop::CdoCdc : TStop::None;
    case u'-':
        Length = 3;
        return StartsAt(Lower, P, QLatin1String("-->")) ? TStop::CdoCdc : TStop::None;
    default:
        return TStop::None;
    }
}

// P on the "{" of a rule nested in a rule body: P moves onto its "}". Its block belongs to no
// declaration of the outer rule.
void SkipNestedBlock(const QString& Text, int& P) {
    const int len = int(Text.size());
    int depth = 0;
    for (; P <= len; ++P) {
        const QChar c = Text[P - 1];
        if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (--depth == 0)
                break;
        } else if (c == u'"' || c == u'\'') {
            SkipCssString(Text, P, c);
            --P;
        } else if (c == u'/' && CharAt(Text, P + 1) == u'*') {
            P = SkipComment(Text, P) - 1;
        }
    }
}

// Name cut at the commas outside parentheses.
QStringList SplitSelectorList(const QString& Name) {
    QStringList pieces;
    int start = 0;
    const int len = int(Name.size());
    for (int i = 0; i < len; ++i) {
        const QChar c = Name[i];
        if (c == u'(') {
            const int close = int(Name.indexOf(u')', i + 1));
            i = close < 0 ? len : close;
        } else if (c == u',') {
            pieces << Name.mid(start, i - start);
            start = i + 1;
        }
    }
    pieces << Name.mid(start);
    return pieces;
}

// The text from From up to To (exclusive) without its comments, blank runs made one blank.
QString SelectorText(const QString& Text, int From, int To) {
    QString result;
    result.reserve(std::max(To - From, 0));
    int p = From;
    while (p < To) {
        if (Text[p - 1] == u'/' && p + 1 < To && Text[p] == u'*') {
            result += u' ';
            p = SkipComment(Text, p);
            continue;
        }
        result += Text[p - 1];
        ++p;
    }
    return Normalized(result);
}

// A resolved selector longer than this stays as written: "& &" on every level would double
// it each time.
constexpr int MaxResolvedLength = 4000;

// The selector of a rule nested in the rule of Parent: each "&" stands for the parent (a list
// of them in ":is()"), and a selector without one is relative to it, as in ‹.a { .b {} }›,
// which is ‹.a .b›. A "&" inside quotes or an attribute test is text.
QString ResolveNested(const QString& Parent, const QString& Written) {
    if (Parent.isEmpty())
        return Written;
    const QString parent =
        SplitSelectorList(Parent).size() > 1 ? QLatin1String(":is(") + Parent + u')' : Parent;
    QStringList resolved;
    qsizetype length = 0;
    for (const QString& piece : SplitSelectorList(Written)) {
        QString out;
        bool replaced = false;
        const int len = int(piece.size());
        for (int i = 0; i < len; ++i) {
            const QChar c = piece[i];
            if (c == u'&') {
                if (out.size() + parent.size() > MaxResolvedLength)
                    return Written;
                out += parent;
                replaced = true;
            } else if (c == u'"' || c == u'\'' || c == u'[') {
                int close = i + 1;
                const QChar end = c == u'[' ? u']' : c;
                while (close < len && piece[close] != end)
                    close += piece[close] == u'\\' ? 2 : 1;
                out += QStringView(piece).mid(i, close - i + 1);
                i = close;
            } else {
                out += c;
            }
        }
        out = out.trimmed();
        if (out.isEmpty())
            continue;
        resolved << (replaced ? out : parent + u' ' + out);
        length += resolved.back().size() + 2;
        if (length > MaxResolvedLength)
            return Written;
    }
    return resolved.join(QLatin1String(", "));
}

// A "{" right after "#" opens an interpolation of the preprocessors (‹.icon-#{$name}›,
// ‹width: #{$w}›), which is part of the name or value around it: P moves onto its "}".
bool SkipInterpolation(const QString& Text, int& P) {
    if (Text[P - 1] != u'{' || CharAt(Text, P - 1) != u'#')
        return false;
    SkipNestedBlock(Text, P);
    return true;
}

// Rules nested deeper than this are passed over: hostile text cannot run the reader out of
// stack.
constexpr int MaxNesting = 64;

void ReadRuleBody(const QString& Text, const QString& Lower, int& P, TStyleSelector& Rule,
                  const QString& Selector, TStyleSelectors& Nested, int Depth);

// P on the "{" of a rule nested in a rule body (its selector begins at Start): its rule, and
// the rules nested in it, follow in Nested; P ends on its "}".
void ReadNestedRule(const QString& Text, const QString& Lower, int BlankStart, int Start, int& P,
                    const TStyleSelector& Rule, const QString& Selector, TStyleSelectors& Nested,
                    int Depth) {
    if (Depth >= MaxNesting) {
        SkipNestedBlock(Text, P);
        return;
    }
    TStyleSelector sub;
    sub.BlankStart = BlankStart;
    sub.Start = Start;
    sub.Media = Rule.Media;
    const QString selector = ResolveNested(Selector, SelectorText(Text, Start, P));
    const std::size_t at = Nested.size();
    Nested.emplace_back();
    ReadRuleBody(Text, Lower, P, sub, selector, Nested, Depth + 1);
    sub.Name = selector;
    Nested[at] = std::move(sub);
}

// P on the "@" of an at-rule inside a rule body. A grouping rule's declarations apply to the
// rule around it under its header (‹.a { @media print { color: red } }› is ‹.a› in print);
// the rules nested in it are read as those of the body. Other blocks are passed over, and a
// statement ends at its ";". P ends on the last character taken, beyond the end of the text
// when the body ends there.
void ReadNestedAtRule(const QString& Text, const QString& Lower, int BlankStart, int& P,
                      const TStyleSelector& Rule, const QString& Selector, TStyleSelectors& Nested,
                      int Depth) {
    const int at = P;
    const int end = AtRuleHeaderEnd(Text, P);
    if (end > int(Text.size())) {
        P = end;
        return;
    }
    P = end;
    if (Text[end - 1] == u';')
        return;
    if (Text[end - 1] == u'}') {
        --P; // the body's own "}"
        return;
    }
    if (!IsGroupingRuleAt(Lower, at) || Depth >= MaxNesting) {
        SkipNestedBlock(Text, P);
        return;
    }
    TStyleSelector sub;
    sub.BlankStart = BlankStart;
    sub.Start = at;
    sub.Media = SelectorText(Text, at, end);
    const std::size_t index = Nested.size();
    Nested.emplace_back();
    ReadRuleBody(Text, Lower, P, sub, Selector, Nested, Depth + 1);
    if (sub.Properties.empty() && sub.Variables.empty()) {
        Nested.erase(Nested.begin() + std::ptrdiff_t(index));
        return;
    }
    sub.Name = Selector;
    Nested[index] = std::move(sub);
}

// Reads the declarations of the body whose "{" is at P into Rule; P ends on its "}" (beyond
// the end of the text when the body is not closed). Selector is the rule's selector, nesting
// resolved; the rules nested in the body follow in Nested, each after the rule around it.
void ReadRuleBody(const QString& Text, const QString& Lower, int& P, TStyleSelector& Rule,
                  const QString& Selector, TStyleSelectors& Nested, int Depth) {
    const int len = int(Text.size());
    Rule.StyleStart = P;
    while (true) {
        const int blankStart = P + 1;
        P = SkipBlanksAndComments(Text, P + 1);
        if (P > len || Text[P - 1] == u'}')
            break;
        if (Text[P - 1] == u';')
            continue;
        if (Text[P - 1] == u'{') {
            SkipNestedBlock(Text, P);
            continue;
        }
        if (Text[P - 1] == u'@') {
            ReadNestedAtRule(Text, Lower, blankStart, P, Rule, Selector, Nested, Depth);
            if (P > len)
                break;
            continue;
        }
        TCSSProperty prop;
        prop.PropertyNameStart = P;
        while (P <= len) {
            const QChar c = Text[P - 1];
            if (IsCssFullBlank(c) || c == u':' || c == u';' || c == u'{' || c == u'}')
                break;
            ++P;
        }
        prop.PropertyNameEnd = P;
        prop.PropertyName = Text.mid(prop.PropertyNameStart - 1, P - prop.PropertyNameStart);
        const int sepStart = P;
        while (P <= len && Text[P - 1] != u':' && Text[P - 1] != u';' && Text[P - 1] != u'}' &&
               (Text[P - 1] != u'{' || SkipInterpolation(Text, P)))
            ++P;
        if (P > len)
            break;
        if (Text[P - 1] != u':') {
            if (Text[P - 1] == u'{') {
                // A selector without a colon: ‹.child {›, ‹.other & {›.
                ReadNestedRule(Text, Lower, blankStart, prop.PropertyNameStart, P, Rule, Selector,
                               Nested, Depth);
                if (P > len)
                    break;
                continue;
            }
            // A stray word.
            if (Text[P - 1] == u'}')
                break;
            --P; // the next pass takes the ";"
            continue;
        }
        ++P;
        while (P <= len && IsCssFullBlank(Text[P - 1]))
            ++P;
        prop.ColumnSeparator = Text.mid(sepStart - 1, P - sepStart);
        P = SkipBlanksAndComments(Text, P);
        prop.PropertyValueStart = P;

        TCSSVariables uses;
        bool ended = false;
        bool nested = false;
        while (P <= len) {
            const QChar c = Lower[P - 1];
            if (c == u';' || c == u'}') {
                ended = true;
                break;
            }
            if (c == u'{' && SkipInterpolation(Text, P)) {
                ++P;
                continue;
            }
            if (c == u'{') {
                // "a:hover {" or "&:hover {" inside a body opens a nested rule, not a value.
                ReadNestedRule(Text, Lower, blankStart, prop.PropertyNameStart, P, Rule, Selector,
                               Nested, Depth);
                nested = true;
                break;
            }
            if (c == u'/' && CharAt(Lower, P + 1) == u'*') {
                P = SkipComment(Text, P);
            } else if (c == u'"' || c == u'\'') {
                SkipCssString(Text, P, c);
            } else if (c == u'u' && StartsAt(Lower, P, QLatin1String("url("))) {
                int end = 0;
                int mode = -1;
                if (CheckCssUrl(QStringView(Lower).mid(P - 1), end, mode))
                    P += end - 1;
                else
                    ++P;
            } else if (c == u'v' && StartsAt(Lower, P, QLatin1String("var("))) {
                P = SkipBlanksAndComments(Text, P + 4);
                const int nameStart = P;
                while (P <= len) {
                    const QChar n = Text[P - 1];
                    if (!(n.isLetterOrNumber() || n == u'-' || n == u'_' || n == u'\\'))
                        break;
                    ++P;
                }
                const QString name = Text.mid(nameStart - 1, P - nameStart);
                if (name.size() > 2 && name.startsWith(QLatin1String("--")))
                    uses.push_back({nameStart, P, name, true});
            } else {
                ++P;
            }
        }
        if (nested) {
            if (P > len)
                break;
            continue;
        }
        if (!ended)
            break; // the text ended inside the declaration: it is not recorded
        prop.PropertyValueEnd = P;
        prop.PropertyValueAndSeparatorEnd = Text[P - 1] == u';' ? P + 1 : P;
        prop.PropertyValue =
            Text.mid(prop.PropertyValueStart - 1, P - prop.PropertyValueStart).trimmed();
        for (TCSSVariable& use : uses)
            if (Rule.Variables.size() < MaxRuleEntries)
                Rule.Variables.push_back(std::move(use));
        if (prop.PropertyName.size() > 2 && prop.PropertyName.startsWith(QLatin1String("--"))) {
            if (prop.PropertyName.size() < MaxNameLength && Rule.Variables.size() < MaxRuleEntries)
                Rule.Variables.push_back(
                    {prop.PropertyNameStart, prop.PropertyNameEnd, prop.PropertyName, false});
        } else if (!prop.PropertyName.isEmpty() && prop.PropertyName.size() < MaxNameLength &&
                   prop.PropertyValue.size() < MaxValueLength &&
                   Rule.Properties.size() < MaxRuleEntries) {
            Rule.Properties.push_back(std::move(prop));
        }
        if (Text[P - 1] == u'}')
            break;
    }
    Rule.StyleEnd = P;
}

// Appends Rule (its Name the selector alone, normalised) as ParseStyleSheet gives it: with its
// grouping header, split at its commas with SplitGroups; nothing for an empty name.
void AppendRule(TStyleSelector&& Rule, bool SplitGroups, TStyleSelectors& Selectors) {
    if (SplitGroups) {
        for (const QString& piece : SplitSelectorList(Rule.Name)) {
            TStyleSelector one = Rule;
            one.Name = piece;
            if (!Rule.Media.isEmpty())
                one.Name += QLatin1String(" (") + Rule.Media + u')';
            one.Name = Normalized(one.Name);
            if (one.Name.isEmpty())
                continue;
            one.SType = SelectorType(one.Name);
            Selectors.push_back(std::move(one));
        }
        return;
    }
    if (!Rule.Media.isEmpty())
        Rule.Name += u'(' + Rule.Media + u')';
    if (Rule.Name.isEmpty())
        return;
    Rule.SType = SelectorType(Rule.Name);
    Selectors.push_back(std::move(Rule));
}

void SkipGroup(const QString& Text, int& Pos, QChar Open, QChar Close) {
    if (CharAt(Text, Pos) != Open)
        return;
    const int len = int(Text.size());
    int depth = 1;
    while (depth > 0 && (CharAt(Text, Pos) == Open || CharAt(Text, Pos) == Close)) {
        ++Pos;
        while (Pos <= len) {
            const QChar c = Text[Pos - 1];
            if (c == Open || c == Close || c == u';' || c == u'{' || c == u'}')
                break;
            ++Pos;
        }
        if (CharAt(Text, Pos) == Open)
            ++depth;
        else if (CharAt(Text, Pos) == Close)
            --depth;
    }
    ++Pos;
}

} // namespace

QString TStyleSelector::GetPropertyValue(const QString& PName) const {
    for (const TCSSProperty& p : Properties)
        if (p.PropertyName.compare(PName, Qt::CaseInsensitive) == 0)
            return p.PropertyValue;
    return QString();
}

bool TStyleSelector::HasProperty(const QString& PName) const {
    for (const TCSSProperty& p : Properties)
        if (p.PropertyName.compare(PName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TStyleSelector::HasPropertyAndValue(const QString& PName, const QString& PValue) const {
    for (const TCSSProperty& p : Properties)
        if (p.PropertyName.compare(PName, Qt::CaseInsensitive) == 0 &&
            p.PropertyValue.compare(PValue, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ParseStyleSheet(const QString& Text, bool SplitGroups, TStyleSelectors& Selectors) {
    Selectors.clear();
    const QString lower = AsciiLower(Text);
    const int len = int(Text.size());
    // The headers of the grouping at-rules open at the position, innermost last.
    QStringList groups;
    TStyleSelector rule;
    int p = 1;
    while (p <= len) {
        const int passStart = p;
        rule.Name.clear();
        rule.Media.clear();
        rule.Properties.clear();
        rule.Variables.clear();
        bool body = false;
        while (p <= len) {
            if (rule.Name.isEmpty())
                rule.BlankStart = p;
            while (p <= len && IsCssLineBlank(Text[p - 1]))
                ++p;
            if (rule.Name.isEmpty())
                rule.Start = p;
            const int from = p;
            TStop stop = TStop::None;
            int stopLength = 1;
            while (p <= len && (stop = StopAt(lower, p, stopLength)) == TStop::None)
                ++p;
            rule.Name += QStringView(Text).mid(from - 1, p - from);
            if (p > len)
                break;
            if (stop == TStop::Open) {
                const int open = p;
                if (!SkipInterpolation(Text, p)) {
                    body = true;
                    break;
                }
                rule.Name += QStringView(Text).mid(open - 1, std::min(p, len) - open + 1);
                ++p;
                continue;
            }
            switch (stop) {
            case TStop::Comment:
                p = SkipComment(Text, p);
                break;
            case TStop::LineComment:
                while (p <= len && Text[p - 1] != u'\r' && Text[p - 1] != u'\n')
                    ++p;
                break;
            case TStop::Statement:
                while (p <= len && Text[p - 1] != u';' && Text[p - 1] != u'\r' &&
                       Text[p - 1] != u'\n')
                    ++p;
                ++p;
                break;
            case TStop::Grouping: {
                const int headerEnd = AtRuleHeaderEnd(Text, p);
                if (headerEnd <= len && Text[headerEnd - 1] != u'{') {
                    // A statement ("@layer a, b;") opens nothing.
                    p = Text[headerEnd - 1] == u';' ? headerEnd + 1 : headerEnd;
                    rule.Name.clear();
                    break;
                }
                groups << SelectorText(Text, p, headerEnd);
                p = headerEnd + 1;
                rule.Name.clear();
                break;
            }
            case TStop::Close:
                if (!groups.isEmpty())
                    groups.removeLast();
                ++p;
                break;
            case TStop::CdoCdc:
                p += stopLength;
                break;
            case TStop::Semicolon:
                rule.Name.clear();
                ++p;
                break;
            default:
                ++p;
                break;
            }
        }
        if (body) {
            if (!groups.isEmpty())
                rule.Media = groups.last();
            const QString selector = Normalized(rule.Name);
            TStyleSelectors nested;
            ReadRuleBody(Text, lower, p, rule, selector, nested, 0);
            ++p;
            // The rule's fields are all set again by the next pass.
            rule.Name = selector;
            AppendRule(std::move(rule), SplitGroups, Selectors);
            for (TStyleSelector& inner : nested)
                AppendRule(std::move(inner), SplitGroups, Selectors);
        }
        if (p == passStart)
            ++p;
    }
    Selectors.shrink_to_fit();
}

void ParseStyleBlocks(const QString& Text, bool SplitGroups, TStyleSelectors& Selectors) {
    Selectors.clear();
    ForEachTagBlock(Text, QStringLiteral("style"), [&](const TMarkupBlock& Block) {
        TStyleSelectors rules;
        ParseStyleSheet(Block.Contents, SplitGroups, rules);
        const int shift = Block.Position - 1;
        for (TStyleSelector& r : rules) {
            r.BlankStart += shift;
            r.Start += shift;
            r.StyleStart += shift;
            r.StyleEnd += shift;
            Selectors.push_back(std::move(r));
        }
    });
}

void GroupCssVariables(const TStyleSelectors& Selectors, bool WithUses, TStyleSelectors& Groups) {
    Groups.clear();
    QHash<QString, int> index;
    for (const TStyleSelector& rule : Selectors) {
        for (const TCSSVariable& v : rule.Variables) {
            const auto found = index.constFind(v.VarName);
            if (found == index.constEnd()) {
                TStyleSelector group;
                group.Name = v.VarName;
                if (v.IsRef) {
                    group.Media = QStringLiteral(":ref");
                    group.SType = 1;
                }
                group.BlankStart = group.Start = v.VarStart;
                group.StyleStart = v.VarEnd;
                if (WithUses)
                    group.SubStyles.push_back(group);
                index.insert(v.VarName, int(Groups.size()));
                Groups.push_back(std::move(group));
                continue;
            }
            TStyleSelector& group = Groups[*found];
            if (!v.IsRef && group.Media == QLatin1String(":ref")) {
                group.BlankStart = group.Start = v.VarStart;
                group.StyleStart = v.VarEnd;
                group.Media.clear();
                group.SType = 0;
            }
            if (WithUses) {
                TStyleSelector sub = rule;
                sub.SubStyles.clear();
                sub.Name = v.VarName;
                sub.SType = 0;
                if (v.IsRef) {
                    sub.Media = QStringLiteral(":ref");
                    sub.SType = 1;
                }
                sub.BlankStart = sub.Start = v.VarStart;
                sub.StyleStart = v.VarEnd;
                group.SubStyles.push_back(std::move(sub));
            }
        }
    }
}

void SkipParenGroup(const QString& Text, int& Pos) {
    SkipGroup(Text, Pos, u'(', u')');
}

void SkipBracketGroup(const QString& Text, int& Pos) {
    SkipGroup(Text, Pos, u'[', u']');
}

void ParseCssSelector(const QString& Selector, TCSSSelectorParts& Parts) {
    Parts.clear();
    const QString s = Selector.trimmed();
    if (s.isEmpty())
        return;
    Parts.emplace_back();
    const int len = int(s.size());
    auto isWordStop = [](QChar c) {
        return IsCssFullBlank(c) || c == u'#' || c == u'(' || c == u'+' || c == u'.' || c == u':' ||
               c == u'>' || c == u'[' || c == u'~';
    };
    auto isRelation = [](QChar c) {
        return IsCssFullBlank(c) || c == u'+' || c == u'>' || c == u'~';
    };
    int p = 1;
    while (p <= len) {
        const int passStart = p;
        const QChar marker = s[p - 1];
        if (marker == u'(')
            SkipParenGroup(s, p);
        else if (marker == u'[')
            SkipBracketGroup(s, p);
        else if (marker == u'#' || marker == u'.' || marker == u':')
            ++p;
        const int wordStart = p;
        while (p <= len && !isWordStop(s[p - 1]))
            ++p;
        const QString word = s.mid(wordStart - 1, std::max(0, p - wordStart));
        TCSSSelectorPart& part = Parts.back();
        if (marker == u'#')
            part.ID = word;
        else if (marker == u'.')
            part.ClassNames << word;
        else if (marker != u':' && marker != u'(' && marker != u'[' && !word.isEmpty() &&
                 part.TagName.isEmpty())
            part.TagName = word;
        if (p <= len && isRelation(s[p - 1])) {
            const int runStart = p;
            while (p <= len && isRelation(s[p - 1]))
                ++p;
            Parts.back().Relation = s.mid(runStart - 1, p - runStart).trimmed();
            Parts.emplace_back();
        }
        if (p == passStart)
            ++p;
    }
}

const TStyleSelector* RuleAtOffset(const TStyleSelectors& Rules, int Offset) {
    const TStyleSelector* found = nullptr;
    for (const TStyleSelector& rule : Rules)
        if (rule.StyleStart <= Offset && Offset < rule.StyleEnd &&
            (!found || rule.StyleStart > found->StyleStart))
            found = &rule;
    return found;
}
