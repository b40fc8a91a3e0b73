#include "language/phpsource.h"

#include <QHash>
#include <QSet>

#include <array>
#include <bit>
#include <climits>
#include <initializer_list>
#include <string_view>
#include <utility>

// A named namespace around the file's helpers: unity builds put this file together with
// others that have helpers of the same names.
namespace phpsourcescan {
namespace {

// The work of the parses of each thread (PhpSourceWork); a parse adds its own count when it
// ends.
thread_local std::uint64_t ThreadWork = 0;

// A class name as written, qualified: a leading "\" is dropped, a name that is an alias or
// starts with one ("Alias\Rest") takes the alias's target, any other gets Namespace in front.
// FindAlias(Name, Length) gives the imported name of the alias Name is or starts with (the last
// such import when there are several) and sets Length to the alias's length; null for none.
template <class TFindAlias>
void ResolveClassNameWith(QString& Name, const QString& Namespace, TFindAlias FindAlias) {
    if (Name.startsWith(u'\\')) {
        Name.remove(0, 1);
        return;
    }
    qsizetype length = 0;
    if (const QString* target = FindAlias(Name, length)) {
        Name = *target + Name.mid(length);
        return;
    }
    if (!Name.isEmpty() && !Namespace.isEmpty())
        Name = Namespace + u'\\' + Name;
}

// Name is the alias or starts with it and a "\".
bool IsAliasOf(const QString& Name, const QString& Alias) {
    return !Alias.isEmpty() &&
           (Name == Alias ||
            (Name.startsWith(Alias) && Name.size() > Alias.size() && Name[Alias.size()] == u'\\'));
}

// Character classes (ASCII only; every code above 127 is outside all of them).
constexpr bool IsNameChar(char16_t C) {
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') ||
           C == u'_';
}
constexpr bool IsQualifiedChar(char16_t C) {
    return IsNameChar(C) || C == u'\\';
}
constexpr bool IsVariableChar(char16_t C) {
    return IsNameChar(C) || C == u'$';
}
constexpr bool IsTypeChar(char16_t C) {
    return IsNameChar(C) || C == u'\\' || C == u'&' || C == u'|';
}
constexpr bool IsLineBlank(char16_t C) {
    return C == u' ' || C == u'\t';
}
constexpr bool IsBlank(char16_t C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r';
}
constexpr bool IsLetter(char16_t C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}
constexpr char16_t Lower(char16_t C) {
    return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C;
}

// What the scan stops at. Keywords are compared with the text's ASCII letters lowered, so they
// match in any case and inside longer words; the rules check the neighbours.
enum TKeyword : int {
    kwDollar,
    kwOpenBrace,
    kwCloseBrace,
    kwLineComment,
    kwBlockComment,
    kwHash,
    kwDoubleQuote,
    kwSingleQuote,
    kwPhpClose,
    kwFunction,
    kwInclude,
    kwRequire,
    kwClass,
    kwInterface,
    kwEnum,
    kwHeredoc,
    kwVar,
    kwPublic,
    kwPrivate,
    kwProtected,
    kwNew,
    kwConst,
    kwDefine,
    kwNamespace,
    kwUse,
    kwTrait,
    kwFn,
    kwCase,
    kwCount
};

constexpr std::array<std::u16string_view, kwCount> KeywordText = {
    u"$",     u"{",      u"}",         u"//",      u"/*",      u"#",         u"\"",
    u"'",     u"?>",     u"function",  u"include", u"require", u"class",     u"interface",
    u"enum",  u"<<<",    u"var",       u"public",  u"private", u"protected", u"new",
    u"const", u"define", u"namespace", u"use",     u"trait",   u"fn",        u"case"};

constexpr std::uint32_t Keywords(std::initializer_list<TKeyword> List) {
    std::uint32_t m = 0;
    for (const TKeyword k : List)
        m |= std::uint32_t(1) << k;
    return m;
}

// No two keywords share a prefix, so at most one matches at a position and the order of a
// list does not matter; the lists differ only in what they hold. Braces are counted in every
// list: a class inside a braced namespace or a function, and the end of a function body, must
// be seen while the class of a variable is still looked for, too.
constexpr std::uint32_t KwBase =
    Keywords({kwOpenBrace,   kwCloseBrace, kwLineComment, kwBlockComment, kwHash,    kwDoubleQuote,
              kwSingleQuote, kwPhpClose,   kwFunction,    kwInclude,      kwRequire, kwClass,
              kwInterface,   kwEnum,       kwHeredoc,     kwConst,        kwDefine,  kwNamespace,
              kwUse,         kwTrait,      kwCase});
constexpr std::uint32_t KwModifiers = Keywords({kwVar, kwPublic, kwPrivate, kwProtected});
constexpr std::uint32_t KwVariables = Keywords({kwDollar, kwFn});
constexpr std::uint32_t KwNew = Keywords({kwNew});

// Class lookup still running: with or without variables, in a class or not.
constexpr std::uint32_t K1 = KwBase | KwVariables | KwModifiers | KwNew;
constexpr std::uint32_t K2 = KwBase | KwVariables | KwNew;
constexpr std::uint32_t K3 = KwBase | KwModifiers | KwNew;
constexpr std::uint32_t K4 = KwBase | KwNew;
// Otherwise.
constexpr std::uint32_t K5 = KwBase | KwVariables | KwModifiers;
constexpr std::uint32_t K6 = KwBase | KwVariables;
constexpr std::uint32_t K7 = KwBase | KwModifiers;
constexpr std::uint32_t K8 = KwBase;

// For each lower-cased ASCII character, the keywords that begin with it.
constexpr std::array<std::uint32_t, 128> MakeFirstCharTable() {
    std::array<std::uint32_t, 128> t{};
    for (int k = 0; k < kwCount; ++k) {
        const char16_t c = KeywordText[size_t(k)][0];
        t[c] |= std::uint32_t(1) << k;
        if (c >= u'a' && c <= u'z')
            t[c - 32] |= std::uint32_t(1) << k;
    }
    return t;
}
constexpr std::array<std::uint32_t, 128> FirstCharKeywords = MakeFirstCharTable();

bool SameIgnoringCase(const QString& A, const char* B) {
    return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0;
}

// A list the parse appends to, with the look-ups by variable name that grouping and type
// inference need kept beside it, so that neither walks the list.
struct TItemList {
    TPhpItems Items;
    QHash<QString, int> First;               // the first variable or property of each name
    QHash<QString, std::vector<int>> ByName; // the items of each "$" name still without a type

    void Clear() {
        Items.clear();
        First.clear();
        ByName.clear();
    }
};

// A class whose body holds another class declaration (an anonymous class in a method): what
// is put aside until the inner one closes.
struct TOpenClass {
    int Index = -1;
    QString Short;
    QString Qualified;
    int Depth = 0;
    TItemList Props, Methods, Locals;
};

// One parse: all of its state lives here, on the caller's stack.
class TPhpScan {
public:
    TPhpScan(const QString& Text, bool AllVariables, bool GroupOccurrences, bool FindVarClass,
             bool IncludeLocals, bool InferTypes, int CaretPos, const QString& VarName,
             QString& VarClass, int ParamMode)
        : FText(Text), S(Text.constData()), N(int(Text.size())), FAllVariables(AllVariables),
          FGroup(GroupOccurrences), FFindVarClass(FindVarClass), FIncludeLocals(IncludeLocals),
          FInferTypes(InferTypes), FCaretPos(CaretPos), FVarName(VarName), FVarClass(VarClass),
          FParamMode(ParamMode) {}
    ~TPhpScan() { ThreadWork += FWork; }

    void Run(TPhpItems& Items);

private:
    const QString& FText;
    const QChar* S;
    const int N;
    const bool FAllVariables, FGroup, FFindVarClass, FIncludeLocals, FInferTypes;
    const int FCaretPos;
    const QString& FVarName;
    QString& FVarClass;
    int FParamMode;
    // Characters looked at and list entries visited (PhpSourceWork).
    mutable std::uint64_t FWork = 0;

    int Pos = 1;
    int Depth = 0;
    TItemList Result, Props, Methods, Locals;
    // The class and namespace imports of the namespace read so far (listed or not): each alias
    // and the name it imports, the last import of an alias winning. An alias is a plain name,
    // so a class name's first segment finds the one it starts with.
    QHash<QString, QString> Aliases;
    TPhpItems CaretParams;
    std::vector<int> CaretParamDepths; // the depth of the function each one belongs to
    std::vector<int> BraceStack;
    bool Push = true;
    // The open class.
    int ClassIndex = -1;
    QString ClassShort, ClassQualified;
    bool InClass = false;
    int ClassDepth = 0;
    std::vector<TOpenClass> OuterClasses;
    // The depth at which each open function was declared, innermost last.
    std::vector<int> FunctionDepths;
    int ArrowEnd = 0; // an arrow function's body runs up to here
    // For each position, the deepest bracket level plus one at which the walk of an arrow
    // function's body passed it (0: none did); made at the first arrow function.
    std::vector<std::uint16_t> ArrowWalks;
    // Where each argument list a call's walk passed ends (WalkParamList), and the "$" of call
    // arguments listed as parameters.
    struct TListEnd {
        int End = 0;
        bool Closed = false;
        bool Listed = false; // its variables were listed
    };
    QHash<int, TListEnd> KnownLists;
    QSet<int> ListedArguments;
    QString Namespace;
    // With a caret: the classes VarName was given before it (a typed parameter, `new`), each
    // with the scope it holds in (the depth of the function it belongs to, -1 outside any) and
    // the end of an arrow function whose parameter it is. A function's body that closes before
    // the caret takes its own away; once the scan reaches the caret, the last one of the
    // caret's own function is the class.
    struct TVarCandidate {
        QString Class;
        int Scope = -1;
        int Until = INT_MAX;
    };
    std::vector<TVarCandidate> VarCandidates;
    bool CaretReached = false;
    bool Member = false, Static = false;
    TPhpItemScope Visibility = pscUnknown;
    QString ListType; // the type of the properties of a statement that declares several
    QString DocDescription, DocReturn, DocVar;

    // The character at I, 0 outside the text; counted as work. Raw: not counted, for the
    // loops that count their steps at once and for fixed-length comparisons.
    char16_t At(int I) const {
        ++FWork;
        return Raw(I);
    }
    char16_t Raw(int I) const { return I >= 1 && I <= N ? S[I - 1].unicode() : 0; }
    char16_t Lc(int I) const { return Lower(At(I)); }
    QString Span(int From, int To) const { // From..To - 1
        if (To <= From)
            return QString();
        FWork += std::uint64_t(To - From);
        return FText.mid(From - 1, To - From);
    }
    template <typename Pred> int SkipForward(int I, Pred P) const {
        const int from = I;
        while (I <= N && P(Raw(I)))
            ++I;
        FWork += std::uint64_t(std::max(I - from, 0)) + 1;
        return I;
    }
    // Past blanks, line breaks and comments ("//", "#" but not "#[", "/* */") from I.
    int SkipBlanksAndComments(int I) const {
        for (;;) {
            I = SkipForward(I, IsBlank);
            if ((At(I) == u'/' && At(I + 1) == u'/') || (At(I) == u'#' && At(I + 1) != u'['))
                I = LineCommentEnd(I);
            else if (At(I) == u'/' && At(I + 1) == u'*')
                I = BlockCommentEnd(I);
            else
                return I;
        }
    }
    // Past the line comment at I and the line breaks after it.
    int LineCommentEnd(int I) const {
        I = SkipForward(I, [](char16_t c) { return c != u'\n' && c != u'\r'; });
        return SkipForward(I, [](char16_t c) { return c == u'\n' || c == u'\r'; });
    }
    // After the "*/" of the block comment at I (past the text when it is not closed).
    int BlockCommentEnd(int I) const {
        const qsizetype close = FText.indexOf(QLatin1String("*/"), I + 1);
        const int end = close < 0 ? N + 1 : int(close) + 3;
        FWork += std::uint64_t(end - I);
        return end;
    }
    template <typename Pred> QString TakeRun(int& I, Pred P) const {
        const int from = I;
        I = SkipForward(I, P);
        return Span(from, I);
    }
    bool WordAt(int I, std::u16string_view Lowered) const {
        for (size_t k = 0; k < Lowered.size(); ++k)
            if (Lower(Raw(I + int(k))) != Lowered[k])
                return false;
        return true;
    }
    bool WordBeforeIs(int I, std::u16string_view Lowered, int* WordStart = nullptr) const;
    bool WholeKeywordAt(int I) const;
    // The class modifiers written before the keyword at I ("final readonly class"): the scope
    // they give and where the first of them starts.
    TPhpItemScope ClassModifiersBefore(int I, int& First) const;
    bool MemberOrWordBefore(int I) const {
        const char16_t c = At(I - 1);
        return IsVariableChar(c) || c == u'>' || c == u':' || c == u'\\';
    }
    bool InFunction() const {
        return !FunctionDepths.empty() && (!InClass || FunctionDepths.back() > ClassDepth);
    }
    bool InArrowFunction(int Where) const { return Where < ArrowEnd; }
    static bool IsConstructor(const QString& FunctionName) {
        return SameIgnoringCase(FunctionName, "__construct");
    }

    std::uint32_t KeywordList() const;
    int FindKeyword(std::uint32_t List, int From) const;
    int SkipQuoted(int I) const;
    // From the bracket at I, the position after the one that closes it (strings passed over);
    // past the end when none does.
    int SkipBracketed(int I) const;

    void ClearModifiers() {
        Member = false;
        Static = false;
        Visibility = pscUnknown;
        ListType.clear();
    }
    void ClearDoc() {
        DocDescription.clear();
        DocReturn.clear();
        DocVar.clear();
    }

    void Append(TItemList& L, TPhpItem&& Item);
    void AppendAll(TItemList& To, TItemList& From);
    void AddVariable(TItemList& L, TPhpItem&& Item);
    void ResolveClass(QString& Name) const;

    void OpenBrace();
    void CloseBrace();
    void CloseClass(int End, bool SetLength);
    void DropCaretParams(int FromDepth);
    void LineComment(char16_t Ch1);
    void BlockComment();
    void DocComment(QStringView Comment);
    void Heredoc();
    void Variable();
    // From I, where the value of a declaration ends: the "," or ";" outside brackets and
    // strings; 0 where that is unclear (a comment, a heredoc, a bracket it did not open).
    int ValueEnd(int I) const;
    // A declared type around I: where the one ending at End starts (End + 1: none), where the
    // one starting at I ends (I: none). Bracketed parts ("(A&B)|null") belong to it.
    int TypeStartBefore(int End) const;
    int TypeEndAfter(int I) const;
    void ReadAssignment(TPhpItem& Item);
    int ReadCallArguments(int I, QString& Contents);
    void Include(char16_t Ch);
    void Define();
    void ReadArgument(bool StopAtComma, QString& Whole, QString& FirstString, QString& LastString,
                      bool& AnyString, bool& Outside);
    void ArrowFunction(char16_t Ch2);
    void ExtendArrowEnd(int I);
    void Function();
    bool DeclarationEndsAt(int I) const;
    QString ReadParamList(int& I, const QString& FunctionName, bool MakeItems, bool* Closed);
    void SkipParamList(int& I, bool MakeItems, bool Arguments, bool* Closed);
    int WalkParamList(int& I, const QString& FunctionName, bool MakeItems, bool Arguments,
                      bool* Closed);
    void SkipUseLists(int& I);
    int ReadParameter(int I, const QString& FunctionName, bool Argument);
    int Scope() const { return FunctionDepths.empty() ? -1 : FunctionDepths.back(); }
    bool CandidatesWanted() const {
        return FFindVarClass && FCaretPos > 0 && !FVarName.isEmpty() && !CaretReached;
    }
    void DropVarCandidates(int FromScope);
    void SettleVarClass();
    void ClassLike(char16_t Ch);
    void ConstOrCase(char16_t Ch1);
    void Modifier(char16_t Ch, char16_t Ch1, char16_t Ch2);
    void New();
    void NamespaceDecl();
    void Use();
    void ReadImports(int Start);
    void ReadTraitUse();
    // A declared type as the class of a variable: a nullable mark dropped and a class name
    // qualified; built-in type names and union or intersection types as written.
    QString TypeClass(QString Type) const;
    // The declared type written before the "$" at I (a property's), as written; empty when a
    // modifier stands there.
    QString DeclaredTypeBefore(int I) const;
    void PhpClose();
    QString ResolveAssignmentChain(const QString& Name, bool AsProperty, int Level);
};

bool TPhpScan::WordBeforeIs(int I, std::u16string_view Lowered, int* WordStart) const {
    int j = I - 1;
    while (j >= 1 && IsBlank(At(j)))
        --j;
    const int end = j;
    while (j >= 1 && IsLetter(At(j)))
        --j;
    if (WordStart)
        *WordStart = j + 1;
    return end - j == int(Lowered.size()) && WordAt(j + 1, Lowered);
}

// The keyword found at I stands as a word of its own: no name character, backslash or "$" before
// it, and its name run is the keyword ("include_once" and "require_once" count as theirs).
bool TPhpScan::WholeKeywordAt(int I) const {
    const char16_t before = At(I - 1);
    if (IsNameChar(before) || before == u'\\' || before == u'$')
        return false;
    const int end = SkipForward(I, IsNameChar);
    const int length = end - I;
    for (const std::u16string_view k : KeywordText)
        if (int(k.size()) == length && WordAt(I, k))
            return true;
    return length == 12 && (WordAt(I, u"include_once") || WordAt(I, u"require_once"));
}

std::uint32_t TPhpScan::KeywordList() const {
    const bool vars = FAllVariables || Member;
    if (FFindVarClass && FVarClass.isEmpty())
        return vars ? (InClass ? K1 : K2) : (InClass ? K3 : K4);
    return vars ? (InClass || FParamMode == 2 ? K5 : K6) : (InClass ? K7 : K8);
}

// The first keyword of the list at or after From; the last character of the text when there
// is none.
int TPhpScan::FindKeyword(std::uint32_t List, int From) const {
    for (int i = std::max(From, 1); i <= N; ++i) {
        const char16_t c = S[i - 1].unicode();
        if (c >= 128)
            continue;
        std::uint32_t candidates = FirstCharKeywords[c] & List;
        while (candidates) {
            const int k = std::countr_zero(candidates);
            candidates &= candidates - 1;
            const std::u16string_view w = KeywordText[size_t(k)];
            if (w.size() == 1 || WordAt(i + 1, w.substr(1))) {
                FWork += std::uint64_t(i - From + 1);
                return i;
            }
        }
    }
    FWork += std::uint64_t(std::max(N - From + 1, 0));
    return N;
}

// From the opening quote at I, the position after its closing quote (a quote after an odd
// run of backslashes is escaped); past the end when none closes it.
int TPhpScan::SkipQuoted(int I) const {
    const QChar quote = S[I - 1];
    int from = I; // 0-based index after the opening quote
    for (;;) {
        const qsizetype k = FText.indexOf(quote, from);
        FWork += std::uint64_t((k < 0 ? N : k) - from + 1);
        if (k < 0)
            return N + 1;
        int b = int(k) - 1;
        while (b >= 0 && S[b] == u'\\')
            --b;
        FWork += std::uint64_t(k - b);
        if ((int(k) - 1 - b) % 2 == 0)
            return int(k) + 2;
        from = int(k) + 1;
    }
}

int TPhpScan::SkipBracketed(int I) const {
    int nesting = 0;
    while (I <= N) {
        const char16_t c = At(I);
        if (c == u'"' || c == u'\'') {
            I = SkipQuoted(I);
            continue;
        }
        if (c == u'(' || c == u'[' || c == u'{') {
            ++nesting;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (--nesting <= 0)
                return I + 1;
        }
        ++I;
    }
    return I;
}

void TPhpScan::Append(TItemList& L, TPhpItem&& Item) {
    ++FWork;
    const int index = int(L.Items.size());
    if (Item.Name.startsWith(u'$')) {
        if (FGroup && (Item.ItemType == pitVariable || Item.ItemType == pitProperty))
            if (!L.First.contains(Item.Name))
                L.First.insert(Item.Name, index);
        if (FInferTypes && Item.Returns.isEmpty())
            L.ByName[Item.Name].push_back(index);
    }
    L.Items.push_back(std::move(Item));
}

void TPhpScan::AppendAll(TItemList& To, TItemList& From) {
    for (TPhpItem& item : From.Items)
        Append(To, std::move(item));
    From.Clear();
}

void TPhpScan::AddVariable(TItemList& L, TPhpItem&& Item) {
    if (FGroup) {
        const auto found = L.First.constFind(Item.Name);
        const int index = found == L.First.cend() ? int(L.Items.size()) : found.value();
        TPhpItem occurrence = Item;
        if (found == L.First.cend())
            Append(L, std::move(Item));
        L.Items[size_t(index)].Occurrs.push_back(std::move(occurrence));
        return;
    }
    if (FFindVarClass && FVarClass.isEmpty() && Item.ClassName.isEmpty()) {
        // A plain assignment from another variable: the class may be found through that one.
        int i = SkipForward(Pos, IsBlank);
        if (At(i) == u'=') {
            i = SkipForward(i + 1, IsBlank);
            if (At(i) == u'$' || At(i) == u'&') {
                QString from =
                    TakeRun(i, [](char16_t c) { return IsVariableChar(c) || c == u'&'; });
                from.remove(u'&');
                Item.ClassName = from;
                i = SkipForward(i, IsBlank);
                if (At(i) != u';')
                    Item.ClassName.clear();
            }
        }
        Pos = i;
    }
    Append(L, std::move(Item));
}

QString TPhpScan::TypeClass(QString Type) const {
    if (Type.startsWith(u'?'))
        Type.remove(0, 1);
    static const QSet<QString> builtIn = {
        QStringLiteral("array"),    QStringLiteral("bool"),   QStringLiteral("callable"),
        QStringLiteral("false"),    QStringLiteral("float"),  QStringLiteral("int"),
        QStringLiteral("iterable"), QStringLiteral("mixed"),  QStringLiteral("never"),
        QStringLiteral("null"),     QStringLiteral("object"), QStringLiteral("parent"),
        QStringLiteral("self"),     QStringLiteral("static"), QStringLiteral("string"),
        QStringLiteral("true"),     QStringLiteral("void")};
    if (Type.contains(u'|') || Type.contains(u'&') || builtIn.contains(Type.toLower()))
        return Type;
    ResolveClass(Type);
    return Type;
}

QString TPhpScan::DeclaredTypeBefore(int I) const {
    int j = I - 1;
    while (j >= 1 && IsBlank(At(j)))
        --j;
    const int end = j;
    j = TypeStartBefore(j) - 1;
    if (At(j) == u'?')
        --j;
    const QString type = Span(j + 1, end + 1);
    for (const char* modifier : {"var", "public", "private", "protected", "static", "readonly"})
        if (SameIgnoringCase(type, modifier))
            return QString();
    return type;
}

void TPhpScan::ResolveClass(QString& Name) const {
    ResolveClassNameWith(Name, Namespace, [this](const QString& Original, qsizetype& Length) {
        const qsizetype slash = Original.indexOf(u'\\');
        Length = slash < 0 ? Original.size() : slash;
        FWork += std::uint64_t(Length) + 1;
        const auto found = Aliases.constFind(QStringView(Original).left(Length).toString());
        return found == Aliases.cend() ? nullptr : &found.value();
    });
}

void TPhpScan::Run(TPhpItems& Items) {
    Items.clear();
    if (N == 0)
        return;
    const qsizetype open = FText.indexOf(QLatin1String("<?"));
    FWork += std::uint64_t(open < 0 ? N : open);
    if (open < 0)
        return;
    Pos = int(open) + 3;
    int previous = 0;
    for (;;) {
        if (Pos > N || Pos == previous)
            break;
        previous = Pos;
        Pos = FindKeyword(KeywordList(), Pos);
        if (!CaretReached && FCaretPos > 0 && Pos >= FCaretPos)
            SettleVarClass();
        const char16_t ch = Lc(Pos), ch1 = Lc(Pos + 1), ch2 = Lc(Pos + 2);
        // A keyword's letters inside a longer name ("LoggerInterface", "UseCase", "$class",
        // "A\Classes") are no keyword: the name is passed over whole, and a pending modifier
        // stays for the property whose type it is.
        if (ch >= u'a' && ch <= u'z' && Pos < N && !WholeKeywordAt(Pos)) {
            Pos = SkipForward(Pos, IsNameChar);
            continue;
        }
        switch (ch) {
        case u'"':
        case u'\'':
        case u'?':
        case u'c':
        case u'i':
        case u'r':
        case u'{':
        case u'}':
            ClearModifiers();
            break;
        default:
            break;
        }
        if (ch == u'{')
            OpenBrace();
        else if (ch == u'}')
            CloseBrace();
        else if (ch == u'#' || (ch == u'/' && ch1 == u'/'))
            LineComment(ch1);
        else if (ch == u'/' && ch1 == u'*')
            BlockComment();
        else if (ch == u'<' && ch1 == u'<' && ch2 == u'<')
            Heredoc();
        else if (ch == u'"' || ch == u'\'')
            Pos = SkipQuoted(Pos);
        else if (ch == u'$')
            Variable();
        else if ((ch == u'i' && ch1 == u'n' && ch2 == u'c') || ch == u'r')
            Include(ch);
        else if (ch == u'd' && ch1 == u'e')
            Define();
        else if (ch == u'f' && ch1 == u'n')
            ArrowFunction(ch2);
        else if (ch == u'f')
            Function();
        else if ((ch == u'c' && ch1 == u'l') || (ch == u't' && ch1 == u'r') ||
                 (ch == u'i' && ch1 == u'n' && ch2 == u't') || (ch == u'e' && ch1 == u'n'))
            ClassLike(ch);
        else if (ch == u'c' && (ch1 == u'o' || ch1 == u'a'))
            ConstOrCase(ch1);
        else if (ch == u'v' || ch == u'p')
            Modifier(ch, ch1, ch2);
        else if (ch == u'n' && ch1 == u'e')
            New();
        else if (ch == u'n' && ch1 == u'a')
            NamespaceDecl();
        else if (ch == u'u' && ch1 == u's')
            Use();
        else if (ch == u'?' && ch1 == u'>')
            PhpClose();
        else if (Pos >= N)
            break;
    }
    // A text that ends inside a function or a class (while it is being typed, or with braces
    // left open above) still gives the caret's parameters and the class's members.
    if (FParamMode == 2 && !CaretParams.empty()) {
        for (TPhpItem& p : CaretParams)
            Append(Result, std::move(p));
        CaretParams.clear();
    }
    if (!CaretReached && FCaretPos > 0)
        SettleVarClass();
    while (InClass)
        CloseClass(N + 1, true);
    if (FInferTypes)
        ResolveAssignmentChain(FVarName, false, 0);
    Items = std::move(Result.Items);
}

void TPhpScan::OpenBrace() {
    ++Pos;
    ++Depth;
    if (FParamMode == 2 && Pos >= FCaretPos && CaretParams.empty())
        FParamMode = 0;
    if (Push)
        BraceStack.push_back(-1);
    Push = true;
}

void TPhpScan::CloseBrace() {
    ++Pos;
    --Depth;
    Push = true;
    if (!BraceStack.empty()) {
        const int entry = BraceStack.back();
        BraceStack.pop_back();
        TPhpItems& list = InClass ? Methods.Items : Result.Items;
        if (entry >= 0 && entry < int(list.size()))
            list[size_t(entry)].Length = Pos - list[size_t(entry)].Start;
    }
    if (FParamMode == 2) {
        if (Pos < FCaretPos) {
            DropCaretParams(Depth);
        } else {
            for (TPhpItem& p : CaretParams)
                Append(Result, std::move(p));
            CaretParams.clear();
            CaretParamDepths.clear();
            FParamMode = 0;
        }
    }
    while (!FunctionDepths.empty() && FunctionDepths.back() >= Depth)
        FunctionDepths.pop_back();
    DropVarCandidates(Depth);
    while (InClass && Depth <= ClassDepth)
        CloseClass(Pos, true);
    ClearDoc();
}

// The class's members go to the result; the class around it, if any, is open again.
void TPhpScan::CloseClass(int End, bool SetLength) {
    if (ClassIndex >= 0) {
        AppendAll(Result, Props);
        AppendAll(Result, Methods);
        AppendAll(Result, Locals);
        TPhpItem& cls = Result.Items[size_t(ClassIndex)];
        if (SetLength)
            cls.Length = End - cls.Start;
        if (FFindVarClass && FVarClass.isEmpty() && SameIgnoringCase(FVarName, "this") &&
            cls.Start <= FCaretPos && FCaretPos <= End)
            FVarClass = ClassQualified;
    }
    if (!OuterClasses.empty()) {
        TOpenClass& outer = OuterClasses.back();
        ClassIndex = outer.Index;
        ClassShort = std::move(outer.Short);
        ClassQualified = std::move(outer.Qualified);
        ClassDepth = outer.Depth;
        Props = std::move(outer.Props);
        Methods = std::move(outer.Methods);
        Locals = std::move(outer.Locals);
        OuterClasses.pop_back();
        return;
    }
    ClassIndex = -1;
    ClassShort.clear();
    ClassQualified.clear();
    InClass = false;
}

// Before the caret a function's body closed: its parameters are out of reach. Parameters are
// put aside at the depth of the scan and a closing brace takes away all of its depth and
// deeper, so the depths never fall along the list and those to drop are at its end.
void TPhpScan::DropCaretParams(int FromDepth) {
    while (!CaretParamDepths.empty() && CaretParamDepths.back() >= FromDepth) {
        ++FWork;
        CaretParams.pop_back();
        CaretParamDepths.pop_back();
    }
}

// A function declared at FromScope or deeper ended before the caret: what its parameters and
// body gave the variable is out of reach.
void TPhpScan::DropVarCandidates(int FromScope) {
    while (!VarCandidates.empty() && VarCandidates.back().Scope >= FromScope)
        VarCandidates.pop_back();
}

void TPhpScan::SettleVarClass() {
    CaretReached = true;
    if (!FVarClass.isEmpty())
        return;
    const int scope = Scope();
    for (auto it = VarCandidates.rbegin(); it != VarCandidates.rend(); ++it)
        if (it->Scope == scope && it->Until >= FCaretPos) {
            FVarClass = it->Class;
            break;
        }
    VarCandidates.clear();
}

void TPhpScan::LineComment(char16_t Ch1) {
    if (At(Pos) == u'#' && Ch1 == u'[') {
        Pos += 2; // an attribute, read on as code
        return;
    }
    Pos = LineCommentEnd(Pos);
}

void TPhpScan::BlockComment() {
    const int start = Pos;
    const int end = BlockCommentEnd(start);
    Pos = end;
    if (At(start + 2) == u'*')
        DocComment(QStringView(FText).mid(start - 1, std::min(end, N + 1) - start));
}

namespace {

// "{@inheritdoc}" written in a description, or an "@inheritdoc" tag: the documentation is the
// parent's (class or interface). Letter case aside.
bool IsInheritDocLine(const QString& Line) {
    return Line.startsWith(QLatin1String("{@inheritdoc}"), Qt::CaseInsensitive) ||
           (Line.startsWith(QLatin1String("@inheritdoc"), Qt::CaseInsensitive) &&
            (Line.size() == 11 || Line[11] == u' '));
}

// The end of the first sentence of Text: after the first "." (or "!", "?") followed by a blank
// or the end; -1 when the sentence goes on.
qsizetype SentenceEnd(const QString& Text) {
    for (qsizetype i = 0; i < Text.size(); ++i)
        if ((Text[i] == u'.' || Text[i] == u'!' || Text[i] == u'?') &&
            (i + 1 == Text.size() || Text[i + 1] == u' '))
            return i + 1;
    return -1;
}

} // namespace

void TPhpScan::DocComment(QStringView Comment) {
    qsizetype lineStart = 0;
    bool first = true;
    // The description's first sentence is read over as many lines as it takes; a blank line
    // or a tag ends it.
    bool reading = true;
    const qsizetype n = Comment.size();
    FWork += std::uint64_t(n);
    while (lineStart <= n) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < n && Comment[lineEnd] != u'\n' && Comment[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView raw = Comment.mid(lineStart, lineEnd - lineStart).trimmed();
        lineStart = lineEnd + 1;
        QString line;
        if (first) {
            // "/** @var Foo */" on one line says as much as a block does.
            const bool oneLine = raw.size() > 5 && raw.startsWith(QLatin1String("/** ")) &&
                                 raw.endsWith(QLatin1String("*/"));
            if (raw != QLatin1String("/**") && !oneLine)
                return;
            first = false;
            DocDescription.clear();
            DocReturn.clear();
            if (!oneLine)
                continue;
            line = raw.mid(4, raw.size() - 6).toString();
        } else {
            if (raw == QLatin1String("*") || raw == QLatin1String("*/")) {
                if (!DocDescription.isEmpty())
                    reading = false;
                continue;
            }
            if (raw.size() < 2 || raw[0] != u'*' || (raw[1] != u' ' && raw[1] != u'\t'))
                continue;
            line = raw.mid(2).toString();
        }
        line.replace(u'\t', u' ');
        line = line.trimmed();
        auto firstWord = [&line](int From) {
            const QString rest = line.mid(From).trimmed();
            const qsizetype blank = rest.indexOf(u' ');
            return blank < 0 ? rest : rest.left(blank);
        };
        if (IsInheritDocLine(line)) {
            if (DocDescription.isEmpty())
                DocDescription = QStringLiteral("{@inheritdoc}");
            reading = false;
        } else if (!line.startsWith(u'@')) {
            if (reading && !line.isEmpty()) {
                DocDescription = DocDescription.isEmpty() ? line : DocDescription + u' ' + line;
                if (const qsizetype end = SentenceEnd(DocDescription); end > 0) {
                    DocDescription.truncate(end);
                    reading = false;
                }
            }
        } else {
            reading = false;
            if (line.startsWith(QLatin1String("@return ")))
                DocReturn = firstWord(8);
            else if (line.startsWith(QLatin1String("@var ")))
                DocVar = firstWord(5);
        }
    }
}

void TPhpScan::Heredoc() {
    Pos += 3;
    int i = SkipForward(Pos, IsLineBlank); // "<<< EOT" is as valid as "<<<EOT"
    QString label = TakeRun(i, [](char16_t c) { return IsNameChar(c) || c == u'"' || c == u'\''; });
    Pos = i;
    if (label.size() >= 2 && (label[0] == u'"' || label[0] == u'\'') && label.back() == label[0])
        label = label.mid(1, label.size() - 2);
    if (label.isEmpty())
        return;
    // The closing label stands first on its line (after blanks) and no name character follows.
    qsizetype from = Pos - 1;
    for (;;) {
        const qsizetype k = FText.indexOf(label, from, Qt::CaseSensitive);
        FWork += std::uint64_t((k < 0 ? N : k) - from + 1);
        if (k < 0) {
            Pos = N + 1;
            return;
        }
        const int after = int(k + label.size()) + 1; // 1-based, after the match
        int b = int(k);                              // 1-based, before the match
        while (b >= 1 && IsLineBlank(At(b)))
            --b;
        const bool lineStart = b == 0 || At(b) == u'\n' || At(b) == u'\r';
        if (lineStart && !IsNameChar(At(after))) {
            Pos = after;
            return;
        }
        from = k + 1;
    }
}

void TPhpScan::Variable() {
    const int start = Pos;
    // "static $s", and a type between ("static int $s", "readonly Foo $f"): in a class body
    // these declare properties without a visibility.
    bool staticBefore = false, readonlyBefore = false;
    {
        auto wordBefore = [this](int End, std::u16string_view Word) {
            int j = End;
            while (j >= 1 && IsLetter(At(j)))
                --j;
            return End - j == int(Word.size()) && WordAt(j + 1, Word);
        };
        int j = start - 1;
        while (j >= 1 && IsLineBlank(At(j)))
            --j;
        staticBefore = wordBefore(j, u"static");
        readonlyBefore = wordBefore(j, u"readonly");
        if (!staticBefore && !readonlyBefore && InClass && !InFunction()) {
            int k = TypeStartBefore(j);
            if (k <= j) {
                --k;
                if (At(k) == u'?')
                    --k;
                while (k >= 1 && IsLineBlank(At(k)))
                    --k;
                staticBefore = wordBefore(k, u"static");
                readonlyBefore = wordBefore(k, u"readonly");
            }
        }
    }
    int e = start;
    const QString name = TakeRun(e, IsVariableChar);
    Pos = e;
    if (name == QLatin1String("$this")) {
        int i = e;
        if (At(i) == u'?' && At(i + 1) == u'-' && At(i + 2) == u'>')
            i += 3;
        else if (At(i) == u'-' && At(i + 1) == u'>')
            i += 2;
        if (i != e) {
            Pos = SkipForward(i, IsNameChar);
            ClearModifiers();
            ClearDoc();
            return;
        }
    }
    TPhpItem item;
    item.Name = name;
    item.ItemType = Member ? pitProperty : pitVariable;
    item.Start = start;
    item.Length = int(name.size());
    item.ClassName = ClassQualified;
    item.isStatic = Static;
    item.ItemScope = Visibility;
    item.Returns = DocVar;
    if (item.ItemType == pitProperty && item.Returns.isEmpty())
        item.Returns = DeclaredTypeBefore(start);
    if (item.ItemType == pitProperty && item.Returns.isEmpty())
        item.Returns = ListType;
    if (FInferTypes)
        ReadAssignment(item);
    // "public $a = 1, $b;": the next name of the statement is a property of its own, with the
    // same modifiers and type.
    int listComma = 0;
    QString listType;
    if (name.size() > 1) {
        if (InClass) {
            if (!InFunction() && item.ItemType != pitProperty && (staticBefore || readonlyBefore)) {
                item.ItemType = pitProperty;
                item.ItemScope = pscPublic;
                item.isStatic = staticBefore;
                if (item.Returns.isEmpty())
                    item.Returns = DeclaredTypeBefore(start);
                if (staticBefore && ClassIndex >= 0)
                    Result.Items[size_t(ClassIndex)].isStatic = true;
            }
            if (item.ItemType == pitProperty && !InFunction()) {
                const int end = ValueEnd(e);
                if (end > 0 && At(end) == u',') {
                    listComma = end;
                    listType = item.Returns;
                    Static = item.isStatic;
                    Visibility = item.ItemScope;
                }
            }
            if (item.ItemType == pitProperty)
                AddVariable(Props, std::move(item));
            else if (FIncludeLocals)
                AddVariable(Locals, std::move(item));
        } else if (InFunction() || InArrowFunction(start)) {
            if (FIncludeLocals)
                AddVariable(Result, std::move(item));
        } else {
            AddVariable(Result, std::move(item));
        }
    }
    if (listComma > 0) {
        Pos = std::max(Pos, listComma + 1);
        Member = true;
        ListType = listType;
    } else {
        ClearModifiers();
    }
    ClearDoc();
}

int TPhpScan::ValueEnd(int I) const {
    int nesting = 0;
    while (I <= N) {
        const char16_t c = At(I);
        if (c == u'"' || c == u'\'') {
            I = SkipQuoted(I);
            continue;
        }
        if (c == u'#' || (c == u'/' && (At(I + 1) == u'/' || At(I + 1) == u'*')) ||
            (c == u'<' && At(I + 1) == u'<' && At(I + 2) == u'<') ||
            (c == u'?' && At(I + 1) == u'>'))
            return 0;
        if (c == u'(' || c == u'[' || c == u'{') {
            ++nesting;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (nesting == 0)
                return 0;
            --nesting;
        } else if ((c == u',' || c == u';') && nesting == 0) {
            return I;
        }
        ++I;
    }
    return 0;
}

// A bracketed part holds an intersection ("(A&B)|null"); one without "&" is no part of the
// type (a cast: "(string) $x").
int TPhpScan::TypeStartBefore(int End) const {
    int j = End;
    while (j >= 1) {
        const char16_t c = At(j);
        if (c == u')') {
            int k = j - 1;
            bool intersection = false;
            while (k >= 1 && (IsTypeChar(At(k)) || IsBlank(At(k)))) {
                intersection = intersection || At(k) == u'&';
                --k;
            }
            if (At(k) != u'(' || !intersection)
                break;
            j = k - 1;
            continue;
        }
        if (!IsTypeChar(c))
            break;
        --j;
    }
    return j + 1;
}

int TPhpScan::TypeEndAfter(int I) const {
    while (I <= N) {
        const char16_t c = At(I);
        if (c == u'(') {
            int k = I + 1;
            bool intersection = false;
            while (k <= N && (IsTypeChar(At(k)) || IsBlank(At(k)))) {
                intersection = intersection || At(k) == u'&';
                ++k;
            }
            if (At(k) != u')' || !intersection)
                break;
            I = k + 1;
            continue;
        }
        if (!IsTypeChar(c))
            break;
        ++I;
    }
    return I;
}

// With type inference: the expression assigned to the variable, as far as a chain of names,
// calls, "->" and "::" goes. The scan position is not moved.
void TPhpScan::ReadAssignment(TPhpItem& Item) {
    int i = SkipForward(Pos, IsBlank);
    const int ops = i;
    i = SkipForward(i, [](char16_t c) { return c == u'=' || c == u'>'; });
    if (i - ops != 1)
        return;
    i = SkipForward(i, IsBlank);
    QString contents = TakeRun(i, IsVariableChar);
    i = ReadCallArguments(i, contents);
    for (;;) {
        if (At(i) == u'-' && At(i + 1) == u'>')
            i += 2;
        else if (At(i) == u'?' && At(i + 1) == u'-' && At(i + 2) == u'>')
            i += 3;
        else
            break;
        contents += QLatin1String("->") + TakeRun(i, IsVariableChar);
        i = ReadCallArguments(i, contents);
    }
    if (At(i) == u':' && At(i + 1) == u':') {
        i += 2;
        contents += QLatin1String("::") + TakeRun(i, IsNameChar);
        ReadCallArguments(i, contents);
    }
    if (SameIgnoringCase(contents, "new"))
        contents.clear();
    Item.Contents = contents;
}

// A "(" after the blanks at I is a call: its arguments are read as a parameter list and "()"
// goes to Contents. The position after the call and its blanks, or I.
int TPhpScan::ReadCallArguments(int I, QString& Contents) {
    const int j = SkipForward(I, IsBlank);
    if (At(j) != u'(')
        return I;
    int k = j;
    bool closed = false;
    SkipParamList(k, true, true, &closed);
    Contents += QLatin1String("()");
    return SkipForward(closed ? k + 1 : k, IsBlank);
}

void TPhpScan::Include(char16_t Ch) {
    // The last character of the text stands here when no keyword was found.
    if (!IsBlank(At(Pos - 1)) || !WordAt(Pos, Ch == u'i' ? u"include" : u"require")) {
        ++Pos;
        return;
    }
    const int start = Pos;
    Pos += 7;
    if (WordAt(Pos, u"_once"))
        Pos += 5;
    if (IsNameChar(At(Pos))) {
        ++Pos;
        return;
    }
    QString whole, firstString, lastString;
    bool anyString = false, outside = false;
    ReadArgument(false, whole, firstString, lastString, anyString, outside);
    TPhpItem item;
    item.Name = outside ? whole.trimmed() : lastString;
    item.ItemType = Ch == u'i' ? pitInclude : pitRequire;
    item.Start = start;
    Append(Result, std::move(item));
    ClearDoc();
}

void TPhpScan::Define() {
    if (!IsBlank(At(Pos - 1))) {
        ++Pos;
        return;
    }
    const int start = Pos;
    Pos += 6;
    if (IsNameChar(At(Pos))) {
        ++Pos;
        return;
    }
    QString whole, firstString, lastString;
    bool anyString = false, outside = false;
    ReadArgument(true, whole, firstString, lastString, anyString, outside);
    if (anyString) {
        TPhpItem item;
        item.Name = firstString;
        item.ItemType = pitConstant;
        item.Start = start;
        Append(Result, std::move(item));
    }
    ClearDoc();
}

// The argument of an include or define, up to the end of the line, a ";", a "," (StopAtComma)
// or the ")" that closes it. Strings run to the next quote of either kind.
void TPhpScan::ReadArgument(bool StopAtComma, QString& Whole, QString& FirstString,
                            QString& LastString, bool& AnyString, bool& Outside) {
    int i = SkipForward(Pos, IsLineBlank);
    if (At(i) == u'(')
        i = SkipForward(i + 1, IsLineBlank);
    const int from = i;
    int nesting = 0;
    while (i <= N) {
        const char16_t c = At(i);
        if (c == u'\n' || c == u'\r' || c == u';' || (StopAtComma && c == u','))
            break;
        if (c == u')') {
            if (nesting == 0)
                break;
            --nesting;
        } else if (c == u'(') {
            ++nesting;
        } else if (c == u'"' || c == u'\'') {
            int j = i + 1;
            while (j <= N && At(j) != u'"' && At(j) != u'\'')
                ++j;
            const QString s = Span(i + 1, j);
            if (!AnyString)
                FirstString = s;
            LastString = s;
            AnyString = true;
            i = j + 1;
            continue;
        } else if (!IsBlank(c)) {
            Outside = true;
        }
        ++i;
    }
    Whole = Span(from, std::min(i, N + 1));
    Pos = std::min(i, N + 1);
}

void TPhpScan::ArrowFunction(char16_t Ch2) {
    if (!(IsLineBlank(Ch2) || Ch2 == u'&' || Ch2 == u'(') || MemberOrWordBefore(Pos)) {
        ++Pos;
        return;
    }
    Pos += Ch2 == u'&' ? 3 : 2;
    const size_t candidates = VarCandidates.size();
    bool closed = false;
    SkipParamList(Pos, true, false, &closed);
    if (At(Pos) == u')')
        ++Pos;
    Pos = SkipForward(Pos, IsBlank);
    if (At(Pos) == u':') {
        Pos = SkipForward(Pos + 1, IsBlank);
        if (At(Pos) == u'?')
            ++Pos;
        Pos = TypeEndAfter(Pos);
    }
    Pos = SkipForward(Pos, IsBlank);
    if (At(Pos) == u'=' && At(Pos + 1) == u'>') {
        Pos += 2;
        ExtendArrowEnd(Pos);
        for (size_t i = candidates; i < VarCandidates.size(); ++i)
            VarCandidates[i].Until = ArrowEnd;
    }
}

// An arrow function's body is one expression: it ends at a ";" or "," or at a closing bracket
// outside its own brackets. ArrowEnd becomes that end when it lies further.
//
// Arrow functions nest ("fn($a) => fn($b) => ..."), and walking each body to its end would
// cost the depth times the text. The walk of a body that starts where an earlier walk passed,
// inside as many brackets as that one was or fewer, takes the same steps from there and stops
// no later (a closing bracket or separator outside its brackets comes first, or the same
// one), so no further than ArrowEnd: every position records the deepest bracket level a walk
// passed it at, and a walk ends on a position passed at its own level or deeper.
void TPhpScan::ExtendArrowEnd(int I) {
    if (ArrowWalks.empty())
        ArrowWalks.resize(size_t(N) + 2);
    int nesting = 0;
    while (I <= N) {
        std::uint16_t& passed = ArrowWalks[size_t(I)];
        if (passed != 0 && nesting <= passed - 1)
            return;
        passed = std::uint16_t(std::min(nesting + 1, 0xFFFF));
        const char16_t c = At(I);
        if (c == u'"' || c == u'\'') {
            I = SkipQuoted(I);
            continue;
        }
        if (c == u'(' || c == u'[' || c == u'{') {
            ++nesting;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (nesting == 0)
                break;
            --nesting;
        } else if ((c == u';' || c == u',') && nesting == 0) {
            break;
        } else if (c == u'?' && At(I + 1) == u'>') {
            break;
        }
        ++I;
    }
    ArrowEnd = std::max(ArrowEnd, std::min(I, N + 1));
}

void TPhpScan::Function() {
    if (FParamMode == 2 && !InFunction() && Pos >= FCaretPos)
        FParamMode = 0;
    // "function_exists" and the like are no declarations.
    if (!IsBlank(At(Pos - 1)) || IsNameChar(At(Pos + 8))) {
        ++Pos;
        return;
    }
    const bool imported = WordBeforeIs(Pos, u"use"); // use function A\b;
    if (!imported)
        FunctionDepths.push_back(Depth);
    const int start = Pos;
    Pos += 8;
    // "function(" is a closure as much as "function (" is: its parameters are its own.
    if (imported || (!IsLineBlank(At(Pos)) && At(Pos) != u'('))
        return;
    Pos = SkipForward(Pos, IsLineBlank);
    // "function &get()" returns by reference: its name is still "get", as callers write it.
    if (At(Pos) == u'&')
        Pos = SkipForward(Pos + 1, IsLineBlank);
    QString name = TakeRun(Pos, IsNameChar);
    bool closed = false;
    const QString list = ReadParamList(Pos, name, true, &closed);
    TPhpItem item;
    item.ItemType = pitFunction;
    item.Start = start;
    if (!list.isEmpty())
        item.Contents = name + u' ' + list;
    item.ClassName = ClassQualified;
    if (ClassShort.isEmpty() && !Namespace.isEmpty() && !name.isEmpty())
        name = Namespace + u'\\' + name;
    item.Name = name;
    item.Description = DocDescription;
    item.Returns = DocReturn;
    const int afterList = closed ? Pos + 1 : Pos;
    if (item.Returns.isEmpty()) {
        int i = SkipForward(afterList, IsBlank);
        if (At(i) == u':') {
            i = SkipForward(i + 1, IsBlank);
            // A nullable type keeps its "?": the class after it is still the type.
            const int typeStart = i;
            if (At(i) == u'?')
                ++i;
            i = TypeEndAfter(i);
            item.Returns = Span(typeStart, i);
            Pos = i;
        }
    }
    item.isStatic = WordBeforeIs(start, u"static") || Static;
    if (item.isStatic && ClassIndex >= 0)
        Result.Items[size_t(ClassIndex)].isStatic = true;
    item.ItemScope = Visibility;
    ClearDoc();
    TItemList& list2 = InClass ? Methods : Result;
    const int index = int(list2.Items.size());
    BraceStack.push_back(index);
    Push = false;
    // A declaration without a body (abstract or interface method) ends at its ";": nothing is
    // left open for a later brace to close.
    if (closed && DeclarationEndsAt(afterList)) {
        BraceStack.pop_back();
        Push = true;
        FunctionDepths.pop_back();
        DropVarCandidates(Depth);
        Member = false;
        item.Length = SkipForward(afterList, [this](char16_t c) { return c != u';'; }) + 1 - start;
        if (FParamMode == 2)
            DropCaretParams(Depth);
    }
    Append(list2, std::move(item));
    Static = false;
    Visibility = pscUnknown;
}

// True when a ";" follows at I after blanks and an optional return type.
bool TPhpScan::DeclarationEndsAt(int I) const {
    I = SkipForward(I, IsBlank);
    if (At(I) == u':') {
        I = SkipForward(I + 1, IsBlank);
        I = SkipForward(
            I, [](char16_t c) { return IsTypeChar(c) || c == u'?' || c == u'(' || c == u')'; });
        I = SkipForward(I, IsBlank);
    }
    return At(I) == u';';
}

// The parameter list at I (line blanks skipped): its text from "(" to ")"; I ends on the ")".
// Each "$" is a parameter (unless ParamMode is 0). Reading stops early at the word
// "function" or at the end of the text (Closed false). A closure's "use (...)" list after it
// is stepped over.
QString TPhpScan::ReadParamList(int& I, const QString& FunctionName, bool MakeItems, bool* Closed) {
    const int from = WalkParamList(I, FunctionName, MakeItems, false, Closed);
    if (from == 0)
        return QString();
    if (!*Closed)
        return Span(from, std::min(I, N + 1));
    const QString text = Span(from, I + 1);
    SkipUseLists(I);
    return text;
}

// ReadParamList without the text. Arguments: the arguments of a call, read ahead of the scan.
void TPhpScan::SkipParamList(int& I, bool MakeItems, bool Arguments, bool* Closed) {
    if (WalkParamList(I, QString(), MakeItems, Arguments, Closed) != 0 && *Closed)
        SkipUseLists(I);
}

// The walk of ReadParamList up to the ")" (I on it); the position of the "(", or 0 when none
// stands at I.
//
// The arguments of a call are read when a variable is assigned its result, before the scan
// passes them, and the scan then meets the calls inside them, each assigned in turn again
// ("$a = f($b = g($c = h(...)))", or every call after one left open while it is typed).
// Reading each of those to its end would cost the nesting times the text, and list the
// variables in them once per call around them. So the walk of a call's arguments notes where
// each list it passes ends (a walk from there takes the same steps and stops where this one
// leaves that list), and a list noted already is not walked again; its variables were listed
// by the walk that passed them, and a "$" is listed as an argument once.
int TPhpScan::WalkParamList(int& I, const QString& FunctionName, bool MakeItems, bool Arguments,
                            bool* Closed) {
    *Closed = false;
    I = SkipForward(I, IsLineBlank);
    if (At(I) != u'(')
        return 0;
    const int from = I;
    // A constructor's parameters are read in every mode: those with a visibility or
    // "readonly" are properties of the class.
    const bool listing = MakeItems && (FParamMode != 0 || (InClass && IsConstructor(FunctionName)));
    if (Arguments) {
        const auto known = KnownLists.constFind(from);
        if (known != KnownLists.cend() && (known->Listed || !listing)) {
            ++FWork;
            I = known->End;
            *Closed = known->Closed;
            return from;
        }
    }
    std::vector<int> open; // the lists opened inside, with Arguments
    int nesting = 0;
    ++I;
    while (I <= N) {
        const char16_t c = At(I);
        if (c == u'"' || c == u'\'') {
            I = SkipQuoted(I);
        } else if (c == u'(') {
            if (Arguments)
                open.push_back(I);
            ++nesting;
            ++I;
        } else if (c == u')') {
            if (nesting == 0) {
                *Closed = true;
                break;
            }
            if (Arguments) {
                KnownLists.insert(open.back(), {I, true, listing});
                open.pop_back();
            }
            --nesting;
            ++I;
        } else if ((c == u'f' || c == u'F') && WordAt(I, u"function") &&
                   !IsVariableChar(At(I - 1)) && !IsNameChar(At(I + 8))) {
            break; // the next declaration: this list was never closed
        } else if (c == u'$' && listing) {
            if (Arguments && ListedArguments.contains(I)) {
                I = SkipForward(I, IsVariableChar);
            } else {
                if (Arguments)
                    ListedArguments.insert(I);
                I = ReadParameter(I, FunctionName, Arguments);
            }
        } else {
            ++I;
        }
    }
    for (const int inner : open)
        KnownLists.insert(inner, {I, false, listing});
    return from;
}

// A closure's "use (...)" lists after the ")" at I: I moves on to the ")" of each one that
// closes.
void TPhpScan::SkipUseLists(int& I) {
    for (;;) {
        const int word = SkipForward(I + 1, IsLineBlank);
        if (!WordAt(word, u"use") || IsNameChar(At(word + 3)))
            return;
        int k = word + 4;
        bool closed = false;
        WalkParamList(k, QString(), false, false, &closed);
        if (!closed)
            return;
        I = k;
    }
}

// The parameter whose "$" is at I, with its type and visibility read backwards from there;
// the position after its name.
int TPhpScan::ReadParameter(int I, const QString& FunctionName, bool Argument) {
    const int start = I;
    int e = I;
    const QString name = TakeRun(e, IsVariableChar);
    if (name.size() < 2)
        return e;
    QString type;
    TPhpItemScope visibility = pscUnknown;
    bool readonly = false;
    int typeStart = 0;
    int j = start - 1;
    while (j >= 1 && (At(j) == u'&' || At(j) == u'.')) // by reference, variadic
        --j;
    for (;;) {
        int k = j;
        while (k >= 1 && IsBlank(At(k)))
            --k;
        const int end = k;
        k = TypeStartBefore(k) - 1;
        if (k == end)
            break;
        const QString word = Span(k + 1, end + 1);
        if (At(k) == u'?')
            --k;
        if (SameIgnoringCase(word, "private"))
            visibility = pscPrivate;
        else if (SameIgnoringCase(word, "public"))
            visibility = pscPublic;
        else if (SameIgnoringCase(word, "protected"))
            visibility = pscProtected;
        else if (SameIgnoringCase(word, "readonly"))
            readonly = true;
        else if (type.isEmpty())
            type = word;
        typeStart = k + 1;
        j = k;
    }
    // "readonly" alone promotes a parameter too, as a public property.
    if (readonly && visibility == pscUnknown)
        visibility = pscPublic;
    // Only the parameters of the caret's own function type the variable there (a call's
    // arguments read ahead are no parameters: the declaration is read again when it is met).
    if (!type.isEmpty() && typeStart < FCaretPos && FVarClass.isEmpty() && !Argument &&
        CandidatesWanted() && name.mid(1) == FVarName)
        VarCandidates.push_back({TypeClass(type), Scope()});
    TPhpItem item;
    item.Name = name;
    item.ItemType = pitVariable;
    item.Start = start;
    item.Length = int(name.size());
    item.ClassName = ClassQualified;
    item.Returns = type;
    if (visibility != pscUnknown && InClass && IsConstructor(FunctionName)) {
        TPhpItem property = item;
        property.ItemType = pitProperty;
        property.ItemScope = visibility;
        Append(Props, std::move(property));
    }
    if (FParamMode == 1) {
        Append(Result, std::move(item));
    } else if (FParamMode == 2) {
        CaretParams.push_back(std::move(item));
        CaretParamDepths.push_back(Depth);
    }
    return e;
}

void TPhpScan::ClassLike(char16_t Ch) {
    if (!IsBlank(At(Pos - 1))) {
        ++Pos;
        return;
    }
    const int start = Pos;
    const bool isInterface = Ch == u'i', isEnum = Ch == u'e', isTrait = Ch == u't';
    Pos += isInterface ? 9 : isEnum ? 4 : 5;
    int modifiersStart = start;
    const TPhpItemScope modifiers = ClassModifiersBefore(start, modifiersStart);
    // "new class(...)", "new class{" and a line break after it: anonymous classes as much as
    // "new class {" (and "new readonly class").
    const bool anonymous = Ch == u'c' && WordBeforeIs(modifiersStart, u"new");
    if (!IsLineBlank(At(Pos)) && !(anonymous && !IsNameChar(At(Pos))))
        return;
    Pos = SkipForward(Pos, IsLineBlank);
    const int nameStart = Pos;
    QString name = TakeRun(Pos, IsNameChar);
    // An anonymous class has a name of its own, which no declared name can be; after "new
    // class" comes "extends" or "implements", not a name.
    if (anonymous) {
        name = QString::fromUtf16(PhpAnonymousClassName);
        Pos = nameStart;
    } else if (name.isEmpty() && isEnum) {
        return; // "Enum $e": a type named Enum, no declaration
    }
    if (InClass) {
        if (Depth > ClassDepth) {
            OuterClasses.push_back({ClassIndex, std::move(ClassShort), std::move(ClassQualified),
                                    ClassDepth, std::move(Props), std::move(Methods),
                                    std::move(Locals)});
            Props.Clear();
            Methods.Clear();
            Locals.Clear();
        } else {
            CloseClass(start, false); // the previous one never opened its body
        }
    }
    ClassShort = name;
    ClassQualified =
        Namespace.isEmpty() || name.isEmpty() || anonymous ? name : Namespace + u'\\' + name;
    InClass = true;
    ClassDepth = Depth;
    TPhpItem item;
    item.Name = anonymous || Namespace.isEmpty() ? name : Namespace + u'\\' + name;
    item.ItemType = pitClass;
    item.Start = start;
    item.Description = DocDescription;
    if (isInterface) {
        item.ItemScope = pscInterface;
    } else if (isTrait) {
        item.ItemScope = pscTrait;
    } else if (isEnum) {
        item.ItemScope = pscEnum;
    } else {
        item.ItemScope = modifiers;
        // Only the parent after "extends" is read; "implements" lists no parent. An
        // anonymous class's constructor arguments come first; the scan still reads them.
        int i = SkipForward(Pos, IsBlank);
        const bool arguments = anonymous && At(i) == u'(';
        if (arguments)
            i = SkipForward(SkipBracketed(i), IsBlank);
        if (WordAt(i, u"extends") && !IsNameChar(At(i + 7))) {
            i = SkipForward(i + 7, IsBlank);
            QString parent = TakeRun(i, IsQualifiedChar);
            ResolveClass(parent);
            item.ClassExtends = parent;
            if (!arguments)
                Pos = i;
        }
    }
    // The interfaces a class or enum implements, or an interface extends: their documentation
    // is what an "{@inheritdoc}" of a member refers to.
    if (!isTrait) {
        int i = SkipForward(Pos, IsBlank);
        if (isEnum && At(i) == u':') {
            i = SkipForward(i + 1, IsBlank);
            TakeRun(i, IsNameChar);
            i = SkipForward(i, IsBlank);
        }
        const bool listed = isInterface ? WordAt(i, u"extends") && !IsNameChar(At(i + 7))
                                        : WordAt(i, u"implements") && !IsNameChar(At(i + 10));
        if (listed) {
            i += isInterface ? 7 : 10;
            QStringList names;
            for (;;) {
                i = SkipForward(i, IsBlank);
                QString name = TakeRun(i, IsQualifiedChar);
                if (name.isEmpty())
                    break;
                ResolveClass(name);
                names.append(name);
                i = SkipForward(i, IsBlank);
                if (At(i) != u',')
                    break;
                ++i;
            }
            item.ClassImplements = names.join(u',');
        }
    }
    // A backed enum: its cases have values of the type after the ":".
    if (isEnum) {
        int i = SkipForward(Pos, IsBlank);
        if (At(i) == u':') {
            i = SkipForward(i + 1, IsBlank);
            item.Returns = TakeRun(i, IsNameChar);
        }
    }
    ClassIndex = int(Result.Items.size());
    Append(Result, std::move(item));
    ClearDoc();
}

TPhpItemScope TPhpScan::ClassModifiersBefore(int I, int& First) const {
    TPhpItemScope scope = pscUnknown;
    First = I;
    for (int word = 0; word < 3; ++word) { // "final readonly", "readonly abstract", ...
        int wordStart = 0;
        if (WordBeforeIs(First, u"abstract", &wordStart))
            scope = pscAbstract;
        else if (WordBeforeIs(First, u"final", &wordStart))
            scope = scope == pscUnknown ? pscFinal : scope;
        else if (!WordBeforeIs(First, u"readonly", &wordStart))
            break;
        First = wordStart;
    }
    return scope;
}

void TPhpScan::ConstOrCase(char16_t Ch1) {
    if (!IsBlank(At(Pos - 1))) {
        ++Pos;
        return;
    }
    const bool isCase = Ch1 == u'a';
    const int start = Pos;
    Pos += isCase ? 4 : 5;
    if (isCase && (!InClass || InFunction()))
        return; // a switch's case
    if (WordBeforeIs(start, u"use") || !IsBlank(At(Pos)))
        return;
    // The names may start on the lines after the keyword.
    Pos = isCase ? SkipForward(Pos, IsLineBlank) : SkipBlanksAndComments(Pos);
    if (!isCase) {
        // A typed constant ("const string A = ...", "const ?Foo B"): the name follows the type.
        int i = Pos;
        if (At(i) == u'?')
            ++i;
        i = TypeEndAfter(i);
        const int afterType = SkipForward(i, IsLineBlank);
        if (i > Pos && afterType > i && IsNameChar(At(afterType)))
            Pos = afterType;
    }
    // "const A = 1, B = 2;" declares both.
    for (int itemStart = start;;) {
        QString name = TakeRun(Pos, IsNameChar);
        TPhpItem item;
        item.ItemType = pitConstant;
        item.Start = itemStart;
        item.ClassName = ClassQualified;
        if (ClassShort.isEmpty() && !Namespace.isEmpty() && !name.isEmpty())
            name = Namespace + u'\\' + name;
        item.Name = name;
        if (isCase)
            item.Returns = item.ClassName;
        Append(Result, std::move(item));
        const int end = isCase || name.isEmpty() ? 0 : ValueEnd(Pos);
        if (end == 0 || At(end) != u',')
            break;
        const int next = SkipBlanksAndComments(end + 1);
        if (!IsNameChar(At(next)))
            break;
        Pos = itemStart = next;
    }
    ClearDoc();
}

void TPhpScan::Modifier(char16_t Ch, char16_t Ch1, char16_t Ch2) {
    if (!IsBlank(At(Pos - 1))) {
        ++Pos;
        return;
    }
    const int start = Pos;
    if (Ch == u'v') {
        Pos += 3;
    } else if (Ch1 == u'u') {
        Pos += 6;
        Visibility = pscPublic;
    } else if (Ch1 == u'r' && Ch2 == u'i') {
        Pos += 7;
        Visibility = pscPrivate;
    } else {
        Pos += 9;
        Visibility = pscProtected;
    }
    if (IsLineBlank(At(Pos))) {
        Member = true;
        for (;;) {
            const int i = SkipForward(Pos, IsLineBlank);
            if (WordAt(i, u"readonly") && IsBlank(At(i + 8))) {
                Pos = i + 8;
            } else if (WordAt(i, u"static") && IsBlank(At(i + 6))) {
                Static = true;
                Pos = i + 6;
            } else {
                break;
            }
        }
    }
    int wordStart = 0;
    if (WordBeforeIs(start, u"static", &wordStart) && IsBlank(At(wordStart - 1)))
        Static = true;
}

void TPhpScan::New() {
    const int start = Pos;
    Pos += 3;
    if (IsNameChar(At(Pos)) || !FVarClass.isEmpty())
        return;
    int j = start - 1;
    while (j >= 1 && IsLineBlank(At(j)))
        --j;
    if (At(j) != u'=')
        return;
    --j;
    while (j >= 1 && IsLineBlank(At(j)))
        --j;
    const int end = j;
    while (j >= 1 && IsQualifiedChar(At(j)))
        --j;
    const QString variable = Span(j + 1, end + 1);
    const int i = SkipForward(Pos, IsLineBlank);
    if (FInferTypes && !variable.isEmpty()) {
        int k = i;
        const QString type = TakeRun(k, IsTypeChar);
        const QString key = u'$' + variable;
        // Each item of the name still without a type takes this one and leaves the name's
        // list, and so does an item of a kind the list never types: a variable assigned with
        // `new` again and again costs each of its items once, not once per assignment.
        auto give = [this, &type, &key](TItemList& L, int Kind) {
            const auto found = L.ByName.find(key);
            if (found == L.ByName.end())
                return;
            FWork += found->size();
            for (const int index : *found) {
                TPhpItem& it = L.Items[size_t(index)];
                if (it.Returns.isEmpty() && (Kind < 0 || it.ItemType == Kind))
                    it.Returns = type;
            }
            L.ByName.erase(found);
        };
        // An empty type ("new $class") gives nothing.
        if (!type.isEmpty()) {
            give(Result, pitVariable);
            give(Props, pitProperty);
            give(Locals, -1);
        }
    }
    if (!FVarName.isEmpty() && variable.compare(FVarName, Qt::CaseInsensitive) == 0) {
        int k = i;
        QString cls = TakeRun(k, IsQualifiedChar);
        ResolveClass(cls);
        // With a caret, the last `new` before it in the caret's function decides.
        if (FCaretPos <= 0)
            FVarClass = cls;
        else if (CandidatesWanted() && start < FCaretPos)
            VarCandidates.push_back({cls, Scope()});
    }
}

void TPhpScan::NamespaceDecl() {
    if (MemberOrWordBefore(Pos)) { // $o->namespace, $namespace
        ++Pos;
        return;
    }
    Pos += 9;
    if (IsLineBlank(At(Pos))) {
        Pos = SkipForward(Pos, IsLineBlank);
        Namespace = TakeRun(Pos, IsQualifiedChar);
        Aliases.clear(); // each namespace imports its own names
    }
}

void TPhpScan::Use() {
    if (MemberOrWordBefore(Pos)) {
        ++Pos;
        return;
    }
    const int start = Pos;
    Pos += 3;
    if (!IsLineBlank(At(Pos)))
        return;
    // The imports qualify the parents and traits of the classes below them, so they are read
    // whether or not they are listed.
    if (!InClass && !InFunction())
        ReadImports(start);
    else if (InClass && !InFunction())
        ReadTraitUse();
}

// "use A\B [as C], ...;", "use function A\b;", "use const A\B;" and the groups
// "use A\{B, C as D, function e};": each name is an import of its own, with its full name, its
// alias (the last segment when none is given) and its kind.
void TPhpScan::ReadImports(int Start) {
    // The kind a "function" or "const" word at Pos gives (Pos moves past it), or Kind.
    auto readKind = [this](TPhpItemType Kind) {
        const int i = SkipForward(Pos, IsBlank);
        using TWord = std::pair<std::u16string_view, TPhpItemType>;
        for (const auto& [word, kind] :
             {TWord{u"function", pitFunctionAlias}, TWord{u"const", pitConstant}}) {
            const int length = int(word.size());
            if (WordAt(i, word) && IsBlank(At(i + length))) {
                Pos = i + length;
                return kind;
            }
        }
        return Kind;
    };
    auto add = [this, Start](TPhpItemType Kind, const QString& Name, QString Alias) {
        if (Name.isEmpty())
            return;
        if (Alias.isEmpty())
            Alias = Name.mid(Name.lastIndexOf(u'\\') + 1);
        TPhpItem item;
        item.Name = Alias;
        item.ItemType = Kind;
        item.Start = Start;
        item.Length = Pos - Start;
        item.Contents = Name.startsWith(u'\\') ? Name.mid(1) : Name;
        if (Kind == pitNamespaceOrClassAlias && !Alias.isEmpty())
            Aliases.insert(Alias, item.Contents);
        if (FIncludeLocals)
            Append(Result, std::move(item));
    };
    // After a name: "as Alias" (read into Alias), then blanks; Pos ends on what follows.
    auto readAlias = [this](QString& Alias) {
        int i = SkipForward(Pos, IsBlank);
        if (WordAt(i, u"as") && IsBlank(At(i + 2))) {
            i = SkipForward(i + 2, IsBlank);
            Alias = TakeRun(i, IsNameChar);
            i = SkipForward(i, IsBlank);
        }
        Pos = i;
    };
    const TPhpItemType statementKind = readKind(pitNamespaceOrClassAlias);
    for (;;) {
        Pos = SkipForward(Pos, IsBlank);
        const QString name = TakeRun(Pos, IsQualifiedChar);
        const int brace = SkipForward(Pos, IsBlank);
        if (At(brace) == u'{' && name.endsWith(u'\\')) {
            Pos = brace + 1;
            for (;;) {
                const TPhpItemType kind = readKind(statementKind);
                Pos = SkipForward(Pos, IsBlank);
                const QString member = TakeRun(Pos, IsQualifiedChar);
                QString alias;
                readAlias(alias);
                const bool more = At(Pos) == u',';
                if (more || At(Pos) == u'}')
                    ++Pos;
                add(kind, member.isEmpty() ? QString() : name + member, alias);
                if (!more)
                    break;
            }
            // Up to the ";" that ends the statement.
            while (Pos <= N && At(Pos) != u';' && At(Pos) != u'{' && At(Pos) != u'}')
                ++Pos;
            if (At(Pos) == u';')
                ++Pos;
            return;
        }
        QString alias;
        readAlias(alias);
        // Whatever else stands before the next "," or ";" is passed over.
        while (Pos <= N && At(Pos) != u',' && At(Pos) != u';' && At(Pos) != u'{' && At(Pos) != u'}')
            ++Pos;
        const bool more = At(Pos) == u',';
        if (more || At(Pos) == u';')
            ++Pos;
        add(statementKind, name, alias);
        if (!more)
            return;
    }
}

void TPhpScan::ReadTraitUse() {
    do {
        Pos = SkipForward(Pos, IsBlank);
        QString name = TakeRun(Pos, IsQualifiedChar);
        ResolveClass(name);
        if (ClassIndex >= 0)
            Result.Items[size_t(ClassIndex)].ClassExtends += u',' + name;
        // A block of conflict rules ("{ a as b; }") is left to the brace rules.
        int i = Pos;
        while (i <= N && At(i) != u',' && At(i) != u';' && At(i) != u'{')
            ++i;
        if (At(i) == u'{') {
            Pos = i;
            return;
        }
        Pos = std::min(i + 1, N + 1);
    } while (At(Pos - 1) == u',' && Pos <= N);
}

void TPhpScan::PhpClose() {
    ClearDoc();
    const qsizetype next = FText.indexOf(QLatin1String("<?"), Pos + 1);
    FWork += std::uint64_t((next < 0 ? N : next) - Pos + 1);
    Pos = (next < 0 ? N : int(next) + 1) + 1;
}

QString TPhpScan::ResolveAssignmentChain(const QString& Name, bool AsProperty, int Level) {
    if (Level > 20 || Name.isEmpty() || Name == QLatin1String("this") || !FVarClass.isEmpty())
        return QString();
    const QString key = u'$' + Name;
    const TPhpItemType kind = AsProperty ? pitProperty : pitVariable;
    QString result;
    TPhpItem* target = nullptr;
    FWork += Result.Items.size();
    for (TPhpItem& it : Result.Items) {
        if (it.ItemType != kind || it.Name != key)
            continue;
        if (!it.Returns.isEmpty()) {
            result = it.Returns + QLatin1String("::");
        } else if (!it.Contents.isEmpty()) {
            target = &it;
            break;
        }
    }
    if (!target)
        return result;
    // A link: a word, the parentheses after it, the operator after those.
    const QString contents = target->Contents;
    auto readLink = [&contents](int& I, QString& Word, QString& Parens, QString& Op) {
        const int n = int(contents.size());
        const int w = I;
        while (I < n && !QStringView(u"():->?").contains(contents[I]))
            ++I;
        Word = contents.mid(w, I - w);
        const int p = I;
        while (I < n && (contents[I] == u'(' || contents[I] == u')'))
            ++I;
        Parens = contents.mid(p, I - p);
        const int o = I;
        while (I < n && QStringView(u"-:>?").contains(contents[I]))
            ++I;
        Op = contents.mid(o, I - o);
    };
    int i = 0;
    QString word, parens, op;
    readLink(i, word, parens, op);
    const bool arrow = op == QLatin1String("->") || op == QLatin1String("?->");
    bool property = false;
    if (word == QLatin1String("$this") && arrow) {
        readLink(i, word, parens, op);
        property = true;
    }
    if (word.startsWith(u'$') || property) {
        if ((op == QLatin1String("->") || op == QLatin1String("?->")) && parens.isEmpty()) {
            const QString inner = ResolveAssignmentChain(word.startsWith(u'$') ? word.mid(1) : word,
                                                         property, Level + 1);
            if (!inner.isEmpty())
                target->Contents = inner + contents.mid(i);
            result = target->Contents + QLatin1String("->");
        }
    } else if (!parens.isEmpty()) {
        result = contents;
    }
    return result;
}

} // namespace
} // namespace phpsourcescan

void ParsePhpSource(const QString& Text, bool AllVariables, bool GroupOccurrences,
                    bool FindVarClass, bool IncludeLocals, bool InferTypes, int CaretPos,
                    const QString& VarName, QString& VarClass, int ParamMode, TPhpItems& Items) {
    phpsourcescan::TPhpScan scan(Text, AllVariables, GroupOccurrences, FindVarClass, IncludeLocals,
                                 InferTypes, CaretPos, VarName, VarClass, ParamMode);
    scan.Run(Items);
}

void ParsePhpOutline(const QString& Text, bool AllVariables, bool GroupOccurrences,
                     TPhpItems& Items) {
    QString varClass;
    ParsePhpSource(Text, AllVariables, GroupOccurrences, false, true, false, -1, QString(),
                   varClass, 3, Items);
}

std::uint64_t PhpSourceWork() {
    return phpsourcescan::ThreadWork;
}

void ResolvePhpClassName(QString& Name, const QString& Namespace, const TPhpItems& Items) {
    phpsourcescan::ResolveClassNameWith(Name, Namespace,
                                        [&Items](const QString& Original, qsizetype& Length) {
                                            const QString* target = nullptr;
                                            for (const TPhpItem& item : Items)
                                                if (item.ItemType == pitNamespaceOrClassAlias &&
                                                    phpsourcescan::IsAliasOf(Original, item.Name)) {
                                                    target = &item.Contents;
                                                    Length = item.Name.size();
                                                }
                                            return target;
                                        });
}

bool IsAnonymousPhpClass(const QString& Name) {
    return Name == QStringView(PhpAnonymousClassName);
}
