// The statement rules of the JavaScript outline parser: function declarations and expressions
// with their parameters, classes and their methods, imports, var, let and const lists,
// assignments with object literals and inferred types, the leading name of a value or call,
// JSX elements, regular expressions, and the steps over strings, comments, template literals
// and server code islands.
#include "language/jsparserstate.h"
#include "language/jsxparser.h"

namespace {

bool IsJsQuote(QChar C) {
    return C == u'"' || C == u'\'';
}

// Whether the quote at Pos (1-based) follows an odd run of backslashes.
bool IsJsEscaped(const QString& Text, int Pos) {
    int backslashes = 0;
    for (int p = Pos - 1; p >= 1 && Text[p - 1] == u'\\'; --p)
        ++backslashes;
    return backslashes % 2 == 1;
}

bool IsJsLineBreak(QChar C) {
    return C == u'\n' || C == u'\r';
}

} // namespace

namespace JsParse {

void TParser::SkipBlanks(int& Pos) const {
    while (Pos <= FN && BlankChars().Contains(FSrc[Pos - 1]))
        ++Pos;
}

// Comments stand for blanks between the names of a declaration list or an object literal.
void TParser::SkipBlanksAndComments(int& Pos) const {
    for (;;) {
        SkipBlanks(Pos);
        if (CharAt(FSrc, Pos) != u'/')
            return;
        if (CharAt(FSrc, Pos + 1) == u'/')
            SkipLine(Pos);
        else if (CharAt(FSrc, Pos + 1) == u'*')
            SkipBlockComment(Pos);
        else
            return;
    }
}

void TParser::SkipLine(int& Pos) const {
    while (Pos <= FN && !IsJsLineBreak(FSrc[Pos - 1]))
        ++Pos;
    while (Pos <= FN && IsJsLineBreak(FSrc[Pos - 1]))
        ++Pos;
}

void TParser::SkipBlockComment(int& Pos) const {
    const qsizetype end = FSrc.indexOf(QLatin1String("*/"), Pos + 1);
    Pos = end < 0 ? FN + 1 : int(end) + 3;
}

void TParser::SkipHtmlComment(int& Pos) const {
    int p = Pos + 4;
    while (p <= FN) {
        const QChar c = FSrc[p - 1];
        if (c == u'-' && CharAt(FSrc, p + 1) == u'-' && CharAt(FSrc, p + 2) == u'>') {
            Pos = p + 3;
            return;
        }
        if (c == u'<' && (CharAt(FSrc, p + 1) == u'?' || CharAt(FSrc, p + 1) == u'%')) {
            FHooks.SkipCodeIsland(FSrc, p, CharAt(FSrc, p + 1));
            continue;
        }
        ++p;
    }
    Pos = FN + 1;
}

// From the opening quote at Pos: past the closing quote, stepping over code islands.
bool TParser::SkipQuoted(int& Pos, QChar Quote) const {
    int p = Pos + 1;
    while (p <= FN) {
        const QChar c = FSrc[p - 1];
        if (c == Quote) {
            Pos = p + 1;
            return true;
        }
        if (c == u'<' && (CharAt(FSrc, p + 1) == u'?' || CharAt(FSrc, p + 1) == u'%')) {
            FHooks.SkipCodeIsland(FSrc, p, CharAt(FSrc, p + 1));
            continue;
        }
        ++p;
    }
    Pos = FN + 1;
    return true;
}

void TParser::SkipQuotedEscaped(int& Pos, QChar Quote) const {
    SkipQuoted(Pos, Quote);
    // A closing quote after an odd run of backslashes belongs to the text: go on after it.
    while (Pos > 2 && Pos <= FN + 1 && FSrc[Pos - 2] == Quote && IsJsEscaped(FSrc, Pos - 1)) {
        const int before = Pos;
        --Pos;
        SkipQuoted(Pos, Quote);
        if (Pos <= before)
            break;
    }
}

// The literal text of a template, from after its opening backquote or after the "}" that ends
// a substitution: up to the closing backquote, or into the next "${", which the scan then
// reads as code (its "}" brings the scan back here).
void TParser::SkipTemplateText() {
    int p = FPos;
    while (p <= FN) {
        const QChar c = FSrc[p - 1];
        switch (c.unicode()) {
        case u'\\':
            p += 2;
            continue;
        case u'`':
            FPos = p + 1;
            return;
        case u'$':
            if (CharAt(FSrc, p + 1) == u'{') {
                FTemplates.push_back(0);
                FPos = p + 2;
                return;
            }
            break;
        case u'<':
            if (FIsHtml && LowerAt(p, u"</script>")) {
                FPos = p;
                return;
            }
            if (CharAt(FSrc, p + 1) == u'?' || CharAt(FSrc, p + 1) == u'%') {
                FHooks.SkipCodeIsland(FSrc, p, CharAt(FSrc, p + 1));
                continue;
            }
            break;
        default:
            break;
        }
        ++p;
    }
    FPos = FN + 1;
}

// From the "(" at Pos: the arguments up to the first ")" outside strings, split at commas and
// trimmed; Pos ends after the ")". Parentheses inside are not counted.
QString TParser::ReadCallArguments(int& Pos, bool& Closed) const {
    Closed = false;
    QStringList args;
    int start = Pos;
    int p = Pos + 1;
    auto endArgument = [&](int At) {
        const QString arg = FSrc.mid(start, At - start - 1).trimmed();
        if (!arg.isEmpty())
            args.append(arg);
    };
    while (p <= FN) {
        const QChar c = FSrc[p - 1];
        if (IsJsQuote(c)) {
            SkipQuoted(p, c);
            continue;
        }
        if (c == u'<' && CharAt(FSrc, p + 1) == u'?') {
            const qsizetype end = FSrc.indexOf(QLatin1String("?>"), p + 1);
            p = end < 0 ? FN + 1 : int(end) + 3;
            continue;
        }
        if (c == u'<' && CharAt(FSrc, p + 1) == u'%') {
            const qsizetype end = FSrc.indexOf(QLatin1String("%>"), p + 1);
            p = end < 0 ? FN + 1 : int(end) + 3;
            continue;
        }
        if (c == u')') {
            Closed = true;
            endArgument(p);
            break;
        }
        if (c == u',') {
            endArgument(p);
            start = p;
        }
        ++p;
    }
    Pos = std::min(p + 1, FN + 1);
    return args.join(QLatin1String(", "));
}

// Looks back from the word at WordStart: blanks, a "new", one "=" (or ":" with AllowColon) and
// blanks; the target is the run of dotted-name characters that ends there. Only an assignment
// or a member value has a target: a word before the construct ("return", "async", "export
// default") names nothing. Method tells that a ":" stood there.
QString TParser::LookBackTarget(int WordStart, bool AllowColon, bool& Method,
                                int& TargetStart) const {
    Method = false;
    TargetStart = 0;
    int p = WordStart - 1;
    auto skipBlanksBack = [&] {
        while (p >= 1 && BlankChars().Contains(FSrc[p - 1]))
            --p;
    };
    skipBlanksBack();
    // "new function" and "async function" are named as the function alone would be.
    for (QStringView word : {QStringView(u"new"), QStringView(u"async")}) {
        const int length = int(word.size());
        if (p >= length && LowerAt(p - length + 1, word) &&
            !NameChars().Contains(CharAt(FSrc, p - length))) {
            p -= length;
            skipBlanksBack();
        }
    }
    const QChar c = CharAt(FSrc, p);
    bool passed = false;
    if (AllowColon && c == u':') {
        Method = true;
        passed = true;
    } else if (c == u'=') {
        const QChar before = CharAt(FSrc, p - 1);
        passed = before != u'=' && before != u'!' && before != u'<' && before != u'>';
    }
    if (!passed)
        return QString();
    --p;
    skipBlanksBack();
    const int end = p;
    while (p >= 1 && DottedNameChars().Contains(FSrc[p - 1]))
        --p;
    TargetStart = p + 1;
    return FSrc.mid(p, end - p);
}

void TParser::FunctionRule(int WordStart, int NameFrom, int LookBackFrom) {
    ResetItem();
    int p = NameFrom;
    while (p <= FN && (BlankChars().Contains(FSrc[p - 1]) || FSrc[p - 1] == u'*'))
        ++p;
    const int nameStart = p;
    // A class's private method keeps its "#".
    if (CharAt(FSrc, p) == u'#' && NameChars().Contains(CharAt(FSrc, p + 1)))
        ++p;
    const int nameFrom = p;
    QString name = TakeCharsInSet(FSrc, NameChars(), p);
    if (nameFrom > nameStart && !name.isEmpty())
        name.prepend(u'#');
    SkipBlanks(p);
    QString params;
    if (CharAt(FSrc, p) == u'(') {
        bool closed = false;
        params = ReadCallArguments(p, closed);
        if (!closed)
            params.clear();
    }
    FPos = p;

    bool method = false;
    int targetStart = 0;
    const QString target = LookBackTarget(LookBackFrom, true, method, targetStart);
    const bool colon = method;
    if (InClassBody())
        method = true;

    TAddOptions options;
    options.WithContext = true;
    options.ExistingAsContext = true;
    const std::size_t depth = FStack.size();
    TJsItem* item = nullptr;
    if (name.isEmpty() && target.isEmpty()) {
        FItem.Name = QStringLiteral("function");
        FItem.ItemType = jitFunction;
        FItem.Start = WordStart;
        FFunctionStart = WordStart;
        Push(csFunction);
        options.ExistingAsContext = false;
        options.AllowReserved = true;
        item = AddItem(options);
        if (item)
            item->Text = QLatin1String("function(") + params + u')';
    } else if (!name.isEmpty()) {
        FItem.Name = name;
        FItem.Start = nameStart;
        FItem.Text = name + u'(' + params + u')';
        FItem.ItemType = method ? jitMethod : jitFunction;
        FFunctionStart = nameStart;
        Push(csFunction);
        options.Declares = true;
        item = AddItem(options);
        // A named function keeps its construct even when it adds nothing: its body is still
        // a function body.
        if (!item)
            return;
    } else {
        // Named after the target it is assigned to. A member of an object literal or a
        // variable of a declaration list is declared here.
        options.Declares = TopConstructKind() == csDeclList || colon;
        FItem.Name = target;
        FItem.Start = targetStart;
        FItem.ItemType = method ? jitMethod : VariableKind(target, true);
        FFunctionStart = targetStart;
        Push(csFunction);
        item = AddItem(options);
        if (item) {
            if (item->ItemType == jitProperty)
                item->ItemType = jitMethod;
            else if (!method)
                item->ItemType = jitFunction;
            item->Text = target + u'(' + params + u')';
        }
    }
    if (!item) {
        CutStack(int(depth));
        return;
    }
    // The parameters land among the function's children through its context entry. A comma
    // inside a destructured parameter or a default value separates no parameters.
    QStringList list;
    int nesting = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QChar c = params[i];
        if (c == u'{' || c == u'[' || c == u'(')
            ++nesting;
        else if (c == u'}' || c == u']' || c == u')')
            --nesting;
        else if (c == u',' && nesting <= 0) {
            list << params.mid(from, i - from).trimmed();
            from = i + 1;
        }
    }
    list << params.mid(from).trimmed();
    for (const QString& param : std::as_const(list)) {
        // The name alone: a rest parameter's dots and a default value are not part of it;
        // a destructured parameter names nothing here.
        int q = 0;
        while (q < param.size() && param[q] == u'.')
            ++q;
        const int from = q;
        while (q < param.size() && NameChars().Contains(param[q]))
            ++q;
        if (q == from)
            continue;
        ResetItem();
        FItem.Name = param.mid(from, q - from);
        FItem.ItemType = jitParameter;
        FItem.Start = FFunctionStart;
        TAddOptions paramOptions;
        paramOptions.Declares = true;
        AddItem(paramOptions);
    }
}

void TParser::ClassRule(int WordStart) {
    ResetItem();
    int p = WordStart + 5;
    SkipBlanks(p);
    const int nameStart = p;
    QString name = TakeCharsInSet(FSrc, NameChars(), p);
    if (name == u"extends") {
        // An anonymous class with a base class.
        name.clear();
        p = nameStart;
    }
    FPos = p;
    bool method = false;
    int targetStart = 0;
    const QString target = LookBackTarget(WordStart, false, method, targetStart);
    TAddOptions options;
    options.WithContext = true;
    options.ExistingAsContext = true;
    if (!name.isEmpty()) {
        FItem.Name = name;
        FItem.Start = nameStart;
        FItem.Text = name + QLatin1String("()");
        FItem.ItemType = jitClass;
        Push(csClass);
        options.Declares = true;
        AddItem(options);
    } else if (!target.isEmpty()) {
        options.Declares = TopConstructKind() == csDeclList;
        FItem.Name = target;
        FItem.Start = targetStart;
        FItem.ItemType = VariableKind(target, true);
        const std::size_t depth = FStack.size();
        Push(csClass);
        if (TJsItem* item = AddItem(options)) {
            item->ItemType = jitClass;
            item->Text = target + QLatin1String("()");
        } else {
            CutStack(int(depth));
        }
    }
}

void TParser::ImportRule(int WordStart) {
    int p = WordStart + 6;
    FPos = p;
    SkipBlanks(p);
    QChar quote = CharAt(FSrc, p);
    if (quote == u'(')
        return; // import("x"): the call rule reads it
    if (!IsJsQuote(quote)) {
        // The bindings of an import clause up to "from"; anything else is no import
        // statement and the scan goes on after the word.
        static const TTextCharSet clause =
            TTextCharSet("$_{},* \t\r\n").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
        int q = p;
        bool found = false;
        while (q <= FN) {
            if (LowerAt(q, u"from") && !NameChars().Contains(CharAt(FSrc, q - 1)) &&
                (BlankChars().Contains(CharAt(FSrc, q + 4)) || IsJsQuote(CharAt(FSrc, q + 4)))) {
                found = true;
                break;
            }
            if (!clause.Contains(FSrc[q - 1]))
                break;
            ++q;
        }
        if (!found)
            return;
        p = q + 4;
        SkipBlanks(p);
        quote = CharAt(FSrc, p);
        if (!IsJsQuote(quote)) {
            FPos = p;
            return;
        }
    }
    const qsizetype end = FSrc.indexOf(quote, p);
    if (end < 0) {
        FPos = p + 1;
        return;
    }
    ResetItem();
    FItem.ItemType = jitExternal;
    FItem.Name = FSrc.mid(p, end - p);
    FItem.Text = QStringLiteral("import");
    FItem.Start = WordStart;
    AddItem(TAddOptions());
    FPos = int(end) + 2;
}

void TParser::DeclarationRule(int From, bool IsConst, bool AtComma) {
    ResetItem();
    FItem.IsConst = IsConst;
    int p = From;
    if (AtComma) {
        EventComma();
        ++p;
    } else {
        Push(csDeclList);
    }
    SkipBlanksAndComments(p);
    const int nameStart = p;
    const QString name = TakeCharsInSet(FSrc, DottedNameChars(), p);
    SkipBlanksAndComments(p);
    int valueFrom = 0;
    if (CharAt(FSrc, p) == u'=' && CharAt(FSrc, p + 1) != u'=' && CharAt(FSrc, p + 1) != u'>') {
        const int equal = p;
        ++p;
        SkipBlanks(p);
        if (CharAt(FSrc, p) == u'{') {
            // The assignment rule reads the object literal and names it.
            FPos = equal;
            return;
        }
        if (LowerAt(p, u"new") && IsDelimiterAt(p + 3)) {
            p += 3;
            SkipBlanks(p);
        }
        if (LowerAt(p, u"function") && IsDelimiterAt(p + 8)) {
            // The function rule names the function after this target.
            FPos = p;
            return;
        }
        valueFrom = equal + 1;
        if (FInferTypes)
            FItem.ObjClass = ValueType(p);
    }
    FPos = std::max(p, From + 1);
    if (!name.isEmpty()) {
        FItem.Name = name;
        FItem.Start = nameStart;
        FItem.ItemType = VariableKind(name, true);
        TAddOptions options;
        options.Declares = true;
        AddItem(options);
    }
    if (valueFrom > 0)
        ValueRule(valueFrom);
}

bool TParser::AssignmentRule(int EqualPos) {
    // The target: back from the last non-blank character before "=" over blanks, names,
    // dots, commas, brackets and quoted strings.
    int p = EqualPos - 1;
    while (p >= 1 && BlankChars().Contains(FSrc[p - 1]))
        --p;
    const int end = p;
    if (p >= 1) {
        --p;
        static const TTextCharSet back =
            TTextCharSet("\t #$-_.,()[]").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
        while (p >= 1) {
            const QChar c = FSrc[p - 1];
            if (back.Contains(c)) {
                --p;
            } else if (IsJsQuote(c)) {
                int q = p - 1;
                while (q >= 1 && !(FSrc[q - 1] == c && !IsJsEscaped(FSrc, q)))
                    --q;
                if (q < 1)
                    break;
                p = q - 1;
            } else {
                break;
            }
        }
    }
    QString target = end >= 1 ? FSrc.mid(p, end - p) : QString();
    int targetStart = p + 1;
    // A computed field name (‹[key] = 1;›) names no member.
    const bool computedField = AtClassBodyLevel() && target.contains(u'[');
    // Clean-up: a compound operator, the text before the last blank, leading punctuation.
    if (!target.isEmpty() && QStringView(u"%*+-/").contains(target.back()))
        target.chop(1);
    const bool keepBlanks = target.contains(u'.') && target.contains(u',') &&
                            target.contains(u'(') && target.contains(u')') &&
                            target.contains(u'[') && target.contains(u']');
    if (!keepBlanks) {
        const qsizetype blank = std::max(target.lastIndexOf(u' '), target.lastIndexOf(u'\t'));
        if (blank >= 0) {
            target = target.mid(blank + 1);
            targetStart += int(blank) + 1;
        }
    }
    static const TTextCharSet targetChars =
        TTextCharSet("\"'`#$-._").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    qsizetype lead = 0;
    while (lead < target.size() && !targetChars.Contains(target[lead]))
        ++lead;
    qsizetype run = lead;
    while (run < target.size() && targetChars.Contains(target[run]))
        ++run;
    targetStart += int(lead);
    target = target.mid(lead, run - lead);

    int v = EqualPos + 1;
    SkipBlanks(v);
    // A field of a class (‹#items = [];›, ‹static count = 0;›) is a member of the class, a
    // field whose value is an arrow function (‹handle = (e) => {}›) one of its methods.
    if (computedField)
        target.clear();
    const bool field = AtClassBodyLevel() && !target.isEmpty() && !target.contains(u'.');
    const bool declares = TopConstructKind() == csDeclList || field;
    auto targetKind = [&] { return field ? jitProperty : VariableKind(target, true); };
    if (CharAt(FSrc, v) == u'{') {
        if (!target.isEmpty()) {
            FItem.Name = target;
            FItem.Start = targetStart;
            FItem.ObjClass = QStringLiteral("Array");
            FItem.ItemType = targetKind();
            TAddOptions options;
            options.WithContext = true;
            options.ExistingAsContext = true;
            options.Declares = declares;
            AddItem(options);
        }
        Push(csBrace);
        Push(csObjectLiteral);
        int m = v + 1;
        SkipBlanksAndComments(m);
        const int memberStart = m;
        const QString member = TakeCharsInSet(FSrc, DottedNameChars(), m);
        if (!member.isEmpty()) {
            ResetItem();
            FItem.Name = member;
            FItem.Start = memberStart;
            FItem.ItemType = jitProperty;
            TAddOptions options;
            options.Declares = true;
            AddItem(options);
        }
        FInObjectLiteral = true;
        FPos = std::max(m, v + 1);
        return false;
    }
    int w = v;
    if (LowerAt(w, u"new") && IsDelimiterAt(w + 3)) {
        w += 3;
        SkipBlanks(w);
    }
    if (LowerAt(w, u"function") && IsDelimiterAt(w + 8)) {
        FPos = w;
        return true;
    }
    if (FInferTypes && !target.contains(u'.')) {
        const QChar c = CharAt(FSrc, v);
        if (IsJsQuote(c) || c == u'`')
            FItem.ObjClass = QStringLiteral("String");
        else if (c == u'[')
            FItem.ObjClass = QStringLiteral("Array");
        else
            FItem.ObjClass = ValueType(w);
    }
    if (!target.isEmpty()) {
        FItem.Name = target;
        FItem.Start = targetStart;
        FItem.ItemType = targetKind();
        QString params;
        if (field && ArrowParams(v, params)) {
            FItem.ItemType = jitMethod;
            FItem.Text = target + u'(' + params + u')';
            FItem.ObjClass.clear();
        }
        TAddOptions options;
        options.Declares = declares;
        AddItem(options);
    }
    ValueRule(EqualPos + 1);
    FPos = EqualPos + 1;
    return false;
}

// Whether an arrow function begins at From (‹(a, b) =>›, ‹a =>›, ‹async (a) =>›); Params
// receives its parameter list as a function's is written.
bool TParser::ArrowParams(int From, QString& Params) const {
    int p = From;
    if (LowerAt(p, u"async") && !NameChars().Contains(CharAt(FSrc, p + 5))) {
        p += 5;
        SkipBlanks(p);
    }
    if (CharAt(FSrc, p) == u'(') {
        bool closed = false;
        Params = ReadCallArguments(p, closed);
        if (!closed)
            return false;
    } else {
        Params = TakeCharsInSet(FSrc, NameChars(), p);
        if (Params.isEmpty())
            return false;
    }
    SkipBlanksAndComments(p);
    return CharAt(FSrc, p) == u'=' && CharAt(FSrc, p + 1) == u'>';
}

// A field declared without a value (‹total;›, ‹static #count;›), at the ";" that ends it.
void TParser::FieldRule(int SemicolonPos) {
    int p = SemicolonPos - 1;
    while (p >= 1 && BlankChars().Contains(FSrc[p - 1]))
        --p;
    const int end = p;
    while (p >= 1 && NameChars().Contains(FSrc[p - 1]))
        --p;
    if (p >= 1 && FSrc[p - 1] == u'#')
        --p;
    const int start = p + 1;
    if (end < start)
        return;
    // Only "static" may stand before the name in its statement.
    int q = p;
    while (q >= 1 && BlankChars().Contains(FSrc[q - 1]))
        --q;
    if (q >= 6 && QStringView(FSrc).mid(q - 6, 6) == u"static" &&
        !NameChars().Contains(CharAt(FSrc, q - 6))) {
        q -= 6;
        while (q >= 1 && BlankChars().Contains(FSrc[q - 1]))
            --q;
    }
    if (q >= 1 && FSrc[q - 1] != u';' && FSrc[q - 1] != u'{' && FSrc[q - 1] != u'}')
        return;
    const QString name = FSrc.mid(start - 1, end - start + 1);
    if (name == u"static" || name == u"#")
        return;
    ResetItem();
    FItem.Name = name;
    FItem.Start = start;
    FItem.ItemType = jitProperty;
    TAddOptions options;
    options.Declares = true;
    AddItem(options);
}

// When the "(" at OpenParen opens the parameters of a method (the ")" that balances it is
// followed by the "{" of a body): the position after that ")", else 0. Braces inside
// (destructured or default parameters) are passed.
int TParser::MethodHeadEnd(int OpenParen) const {
    int parens = 0;
    int braces = 0;
    int p = OpenParen;
    while (p <= FN) {
        const QChar c = FSrc[p - 1];
        if (IsJsQuote(c)) {
            SkipQuotedEscaped(p, c);
            continue;
        }
        if (c == u'`') {
            const qsizetype close = FSrc.indexOf(c, p);
            p = close < 0 ? FN + 1 : int(close) + 2;
            continue;
        }
        if (c == u'(') {
            ++parens;
        } else if (c == u')' && --parens == 0) {
            int q = p + 1;
            SkipBlanksAndComments(q);
            return CharAt(FSrc, q) == u'{' ? p + 1 : 0;
        } else if (c == u'{') {
            ++braces;
        } else if (c == u'}' || c == u';') {
            if (braces == 0)
                return 0;
            if (c == u'}')
                --braces;
        }
        ++p;
    }
    return 0;
}

void TParser::ValueRule(int From) {
    int p = From;
    SkipBlanks(p);
    const int start = p;
    if (!NameChars().Contains(CharAt(FSrc, p)))
        return;
    while (p <= FN) {
        const QChar c = FSrc[p - 1];
        if (DottedNameChars().Contains(c))
            ++p;
        else if (IsJsQuote(c) && p > start)
            SkipQuoted(p, c);
        else
            break;
    }
    const QString name = FSrc.mid(start - 1, p - start);
    int q = p;
    SkipBlanks(q);
    ResetItem();
    FItem.Start = start;
    FItem.IsRef = true;
    if (CharAt(FSrc, q) == u'(') {
        if (name == u"require" || name == u"import") {
            int r = q + 1;
            SkipBlanks(r);
            const QChar quote = CharAt(FSrc, r);
            if (IsJsQuote(quote) || quote == u'`') {
                const qsizetype end = FSrc.indexOf(quote, r);
                if (end >= 0) {
                    FItem.ItemType = jitExternal;
                    FItem.IsRef = false;
                    FItem.Name = ResolveJsModule(FSrc.mid(r, end - r), FFileName);
                    AddItem(TAddOptions());
                    return;
                }
            }
        }
        FItem.ItemType = jitFunction;
        FItem.Name = name;
        FItem.Text = name + QLatin1String("()");
    } else {
        FItem.Name = name;
        FItem.ItemType = VariableKind(name, false);
        if (FItem.ItemType == jitLocalVariable)
            FItem.ItemType = jitGlobalVariable;
    }
    AddItem(TAddOptions());
}

int TParser::CallRule() {
    const int open = FPos;
    int p = open - 1;
    while (p >= 1 && (FSrc[p - 1] == u' ' || FSrc[p - 1] == u'\t'))
        --p;
    const int end = p;
    while (p >= 1 && DottedNameChars().Contains(FSrc[p - 1]))
        --p;
    const int start = p + 1;
    if (end < start || FSrc[start - 1] == u'.' || FSrc[end - 1] == u'.')
        return 0;
    // A method is declared in the class body itself and has a body; a call elsewhere in a class
    // (in a field's value, a static block, the heritage clause) is a call. The function rule
    // has read the method's parameters: their default values are not scanned as code.
    if (AtClassBodyLevel()) {
        if (const int after = MethodHeadEnd(open); after > 0) {
            FunctionRule(start, start, start);
            FPos = open;
            return after;
        }
    }
    if (FSrc[start - 1] != u'#')
        ValueRule(start);
    FPos = open;
    return 0;
}

void TParser::JsxRule(int LessPos) {
    FPos = LessPos + 1;
    // After a name, a number, ")" or "]" the "<" compares; where an expression may start it
    // can open an element.
    if (FHooks.CheckJsxFullTagString &&
        TJsxParser::ElementMayStartAfter(QStringView(FSrc).first(LessPos - 1))) {
        int q = LessPos;
        if (FHooks.CheckJsxFullTagString(FSrc, q) && q > LessPos)
            FPos = q;
    }
}

void TParser::RegexRule() {
    const int slash = FPos;
    if (CharAt(FSrc, slash + 1) == u'=') {
        FPos = slash + 1;
        return;
    }
    int b = slash - 1;
    while (b >= 1 && (FSrc[b - 1] == u' ' || FSrc[b - 1] == u'\t'))
        --b;
    const QChar before = CharAt(FSrc, b);
    if (before == u')' || before == u'+' || before == u'-' || before.isDigit() ||
        before.isLetter()) {
        FPos = slash + 1;
        return;
    }
    for (int p = slash + 1; p <= FN; ++p) {
        const QChar c = FSrc[p - 1];
        if (IsJsLineBreak(c)) {
            FPos = p;
            return;
        }
        if (c != u'/' || IsJsEscaped(FSrc, p))
            continue;
        FPos = p + 1;
        if (CharAt(FSrc, p + 1) == u'/')
            SkipLine(FPos);
        return;
    }
    FPos = FN + 1;
}

// The type of the value at From: "String" for a quote, "Array" for "[", "Number" for digits,
// else the value's text (names, calls, members; commas only inside brackets, where they
// separate arguments).
QString TParser::ValueType(int From) const {
    const QChar first = CharAt(FSrc, From);
    if (IsJsQuote(first) || first == u'`')
        return QStringLiteral("String");
    if (first == u'[')
        return QStringLiteral("Array");
    static const TTextCharSet valueChars =
        TTextCharSet("\t $()-.[]_").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    int p = From;
    int depth = 0;
    while (p <= FN) {
        const QChar c = FSrc[p - 1];
        if (c == u'(' || c == u'[')
            ++depth;
        else if ((c == u')' || c == u']') && --depth < 0)
            break;
        if (valueChars.Contains(c) || (c == u',' && depth > 0)) {
            ++p;
        } else if (IsJsQuote(c)) {
            SkipQuoted(p, c);
        } else {
            break;
        }
    }
    const QString text = FSrc.mid(From - 1, p - From).trimmed();
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.isDigit() || c == u',' || c == u'.';
        }))
        return QStringLiteral("Number");
    return text;
}

} // namespace JsParse
