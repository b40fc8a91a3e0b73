#include "language/jscompletion.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easystrings.h"
#include "editor/model/easytextaccess.h"
#include "language/codeindexqueries.h"
#include "language/codeislands.h"
#include "language/documentinsight.h"
#include "language/editortext.h"
#include "language/jschain.h"
#include "language/jsdefinitions.h"
#include "language/jsdom.h"
#include "language/jsparser.h"
#include "language/textscan.h"
#include "language/tokennames.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace {

// A call whose "(" lies this far before the caret or farther gets no hint.
constexpr int MaxHintDistance = 5000;
// Members of members are followed this deep when the visible items are flattened.
constexpr int MaxFlattenDepth = 256;

const QString WhitespaceToken = QStringLiteral("twhitespace");
const QString StringToken = QStringLiteral("tjsstring");
const QString CommentToken = QStringLiteral("tjscomment");
const QString ReservedToken = QStringLiteral("tjsresword");
const QString IdentToken = QStringLiteral("tjsident");
const QString IntegerToken = QStringLiteral("tjsinteger");
const QString NoneToken = QStringLiteral("tnone");
const QString AttributeValueToken = QStringLiteral("tstring");

bool IsNameChar(QChar C) {
    const char16_t c = C.unicode();
    return c == u'$' || c == u'-' || c == u'.' || c == u'_' || (c >= u'0' && c <= u'9') ||
           (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsCompletionIdentChar(QChar C) {
    return C != u'.' && IsNameChar(C);
}

bool IsScriptBlank(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n';
}

bool IsQuote(QChar C) {
    return C == u'\'' || C == u'"' || C == u'`';
}

// Token names at 1-based positions of the text a TEditorText read.
class TTokenReader {
public:
    explicit TTokenReader(const TEditorText& Ed) : FEd(Ed) {}

    // The token of the character at Pos (Exact), or of the nearest token at or before it.
    QString At(int Pos, bool Exact) const {
        return FEd.TokenOf(std::clamp(Pos, 1, int(FEd.Text().size()) + 1), Exact);
    }

private:
    const TEditorText& FEd;
};

// The identifier that ends just before Pos (1-based), lower-cased.
QString LowerIdentBefore(const QString& Text, int Pos) {
    int p = Pos - 1;
    while (p >= 1 && IsCompletionIdentChar(Text[p - 1]))
        --p;
    return Text.mid(p, Pos - 1 - p).toLower();
}

// The hint's call: the "(" whose argument list holds the caret, walking back over brackets,
// braces and commas (those in strings and comments left out); 0 when none lies within reach.
int FindHintCall(const QString& Text, const TTokenReader& Tokens, int Caret, int& ParamIndex) {
    static const QString brackets = QStringLiteral("(),{}");
    int p = Caret;
    const QChar atCaret = CharAt(Text, Caret);
    if (atCaret == u'(' || atCaret == u')' || atCaret == u',')
        --p;
    p = std::min(p, int(Text.size()));
    int depth = 1, braces = 0;
    ParamIndex = 0;
    for (; p >= 1 && Caret - p < MaxHintDistance; --p) {
        const QChar c = Text[p - 1];
        if (!brackets.contains(c))
            continue;
        const QString token = Tokens.At(p, true);
        if (token == StringToken || token == CommentToken)
            continue;
        if (c == u'{') {
            if (--braces < 0)
                return 0;
        } else if (c == u'}') {
            ++braces;
        } else if (c == u')') {
            ++depth;
        } else if (c == u',') {
            if (depth == 1 && braces == 0)
                ++ParamIndex;
        } else if (--depth == 0) {
            // A "(" after no name, or after "function", groups or lists parameters.
            if (!IsNameChar(CharBefore(Text, p)) || LowerIdentBefore(Text, p) == u"function") {
                depth = 1;
                ParamIndex = 0;
            } else {
                return p;
            }
        }
    }
    return 0;
}

// The items visible at the caret, flattened when first asked for.
class TVisibleItems {
public:
    TVisibleItems(const TPArrJsItems& Doc, const TPArrJsItems& Project, bool AllowAnonymous,
                  int Level, int Caret)
        : FDoc(Doc), FProject(Project), FAllowAnonymous(AllowAnonymous), FLevel(Level),
          FCaret(Caret) {}

    const TPArrJsItems& Get() {
        if (!FMade) {
            FMade = true;
            TPArrJsItems locals;
            FlattenVisibleItems(FDoc, nullptr, locals, FAllowAnonymous, FLevel, FCaret, false,
                                FItems);
            FlattenVisibleItems(FProject, nullptr, locals, FAllowAnonymous, FLevel, FCaret, false,
                                FItems);
            for (PTJsItem& local : locals)
                FItems.push_back(std::move(local));
        }
        return FItems;
    }

private:
    const TPArrJsItems& FDoc;
    const TPArrJsItems& FProject;
    const bool FAllowAnonymous;
    const int FLevel;
    const int FCaret;
    bool FMade = false;
    TPArrJsItems FItems;
};

void Flatten(const TPArrJsItems& Items, const TJsItem* Owner, TPArrJsItems& Locals,
             bool AllowAnonymous, int Level, int Caret, bool InScope, TPArrJsItems& Result,
             int Depth) {
    if (Depth > MaxFlattenDepth)
        return;
    for (const PTJsItem& p : Items) {
        if (!p)
            continue;
        const TJsItem& item = *p;
        if (item.Name == u"function" && !AllowAnonymous)
            continue;
        switch (item.ItemType) {
        case jitProperty:
        case jitGlobalVariable:
            AppendJsItemCopy(Result, item);
            Flatten(item.Childs, Owner, Locals, AllowAnonymous, Level, Caret, InScope, Result,
                    Depth + 1);
            break;
        case jitLocalVariable:
            if (InScope && item.CodeLevel <= Level)
                AppendJsItemCopy(Locals, item);
            break;
        case jitParameter:
            if (InScope)
                AppendJsItemCopy(Result, item);
            break;
        case jitFunction:
        case jitMethod:
        case jitClass: {
            const bool withinOwner =
                Owner && item.Start >= Owner->Start && item.Start <= Owner->Start + Owner->Length;
            if (item.CodeLevel == 0 || withinOwner)
                AppendJsItemCopy(Result, item);
            if (item.Start < Caret && Caret < item.Start + item.Length) {
                Flatten(item.Childs, &item, Locals, AllowAnonymous, Level, Caret, true, Result,
                        Depth + 1);
                InScope = false;
            }
            break;
        }
        default:
            break;
        }
    }
}

// The first position of the expression before the caret, found by walking back with the
// editor's token names; WordStart is set where a separator or a blank marks the word's start.
struct TExpressionScan {
    int Stop = 0;      // where the walk stopped (0: the start of the text)
    int WordStart = 0; // 0 when no separator set it
};

TExpressionScan ScanExpressionBack(const QString& Text, const TTokenReader& Tokens, int Caret,
                                   bool InSetAttribute) {
    static const QString noStart = QStringLiteral("\"#%'()*+,./;={}`");
    static const QStringList callsKept{
        QStringLiteral("getelementbyid"), QStringLiteral("getelementsbyname"),
        QStringLiteral("queryselector"),  QStringLiteral("getelementsbytagname"),
        QStringLiteral("setattribute"),   QStringLiteral("getattribute"),
        QStringLiteral("removeattribute")};
    TExpressionScan scan;
    const QChar before = CharAt(Text, Caret - 1);
    const QChar at = CharAt(Text, Caret);
    // In front of a word the walk starts on its first character; at a line's end, before a
    // blank or at the end of the text it starts before the caret.
    int p = !IsNameChar(before) && !at.isNull() && !IsScriptBlank(at) && !noStart.contains(at)
                ? Caret
                : Caret - 1;
    bool memberMark = false;
    bool dotPassed = false;
    bool bracketsChecked = false;
    int index = 0;
    const auto setWordStart = [&](int Pos) {
        if (scan.WordStart == 0)
            scan.WordStart = Pos;
    };
    for (;; --p) {
        if (p < 1) {
            scan.Stop = 0;
            return scan;
        }
        const QChar ch = Text[p - 1];
        const QString token = Tokens.At(p, true);
        const bool inString = token == StringToken || token == AttributeValueToken;
        const bool blank = ch == u' ' || ch == u'\t';
        if (blank && inString) {
            setWordStart(p + 1);
            continue;
        }
        if (!bracketsChecked) {
            if ((ch == u'(' || ch == u'[') && (dotPassed || !IsQuote(CharAt(Text, p + 1))) &&
                !callsKept.contains(LowerIdentBefore(Text, p))) {
                scan.Stop = p;
                return scan;
            }
            if (ch == u'(' || ch == u')' || ch == u'[' || ch == u']') {
                bracketsChecked = true;
                InSetAttribute = false;
            }
            if (ch == u'.')
                dotPassed = true;
        }
        if (token == ReservedToken && p >= 4 && Text.mid(p - 4, 4) == u"this") {
            p -= 3;
            memberMark = false;
            continue;
        }
        if (blank && (memberMark || InSetAttribute)) {
            setWordStart(p + 1);
            continue;
        }
        const bool kept = inString || token == ReservedToken || token == IdentToken ||
                          QStringLiteral("(),-.[]").contains(ch) ||
                          (ch == u'$' && token == NoneToken) ||
                          (index > 0 && token == IntegerToken);
        if (!kept) {
            scan.Stop = p;
            return scan;
        }
        if (ch == u'(' || ch == u'.' || ch == u'[')
            setWordStart(p + 1);
        if (ch == u'.')
            memberMark = true;
        else if (IsNameChar(ch))
            memberMark = false;
        if (ch == u']')
            ++index;
        else if (ch == u'[' && index > 0)
            --index;
    }
}

// The end of the quoted or bare value that starts at Start (1-based), on its line.
int ValueEnd(const QString& Text, int Start, int Caret) {
    const int n = int(Text.size());
    int p = Start;
    const QChar quote = CharAt(Text, Start);
    if (IsQuote(quote)) {
        ++p;
        while (p <= n && Text[p - 1] != quote && Text[p - 1] != u'\n' && Text[p - 1] != u'\r')
            ++p;
        if (p <= n && Text[p - 1] == quote)
            ++p;
    } else {
        while (p <= n && !IsScriptBlank(Text[p - 1]) && Text[p - 1] != u';' &&
               !IsQuote(Text[p - 1]))
            ++p;
    }
    return std::max(p, Caret);
}

// The end of the word at the caret: the rest of the identifier or string there, then an
// argument list or an index directly after it.
int WordEnd(const QString& Text, const TTokenReader& Tokens, int Caret) {
    const int n = int(Text.size());
    int p = Caret;
    while (p <= n && !IsScriptBlank(Text[p - 1]) &&
           (IsCompletionIdentChar(Text[p - 1]) || Tokens.At(p, true) == StringToken))
        ++p;
    const QChar open = CharAt(Text, p);
    if (open == u'(') {
        QString arguments;
        bool closed = false;
        ReadCallArguments(Text, p, false, arguments, closed);
    } else if (open == u'[') {
        const qsizetype close = Text.indexOf(u']', p);
        p = close < 0 ? n + 1 : int(close) + 2;
    }
    return p;
}

QString WithoutBlanks(QString Text) {
    Text.remove(u' ');
    Text.remove(u'\t');
    Text.remove(u'\r');
    Text.remove(u'\n');
    return Text;
}

} // namespace

void FlattenVisibleItems(const TPArrJsItems& Items, const TJsItem* Owner, TPArrJsItems& Locals,
                         bool AllowAnonymous, int Level, int Caret, bool InScope,
                         TPArrJsItems& Result) {
    Flatten(Items, Owner, Locals, AllowAnonymous, Level, Caret, InScope, Result, 0);
}

namespace {

// The document's items, elements and caret as the completion walks them: parsed from the text
// read (the whole text; or, for a long document whose insight has read nothing yet, the
// window), or the insight's (its caret the window's place in the insight's copy).
struct TJsDocument {
    TPArrJsItems Own;
    TPDomElements OwnElements;
    const TPArrJsItems* Items = nullptr;
    const TPDomElements* Elements = nullptr;
    int Level = 0;
    int Caret = 0;

    TJsDocument(const TEditorText& Ed, const TJsInsight* Kept, bool IsHtml, int Caret,
                const QString& FileName, bool KeepRefs, bool Scan) {
        if (Kept) {
            Items = KeepRefs ? &Kept->Items : &Kept->Declared;
            Elements = &Kept->Elements;
            // The brace level at the caret is not kept: the locals of every block of the
            // function around the caret are offered.
            Level = Scan ? INT_MAX : Kept->FinalLevel;
            this->Caret = Scan ? Kept->Copy->WindowStart(Ed) + Caret - 1 : Kept->Copy->Size + 1;
            return;
        }
        // A window is read as script when it starts inside one.
        const bool html = IsHtml && (Ed.IsWhole() || !Ed.TokenOf(1).startsWith(u"tjs"));
        Level = Scan ? Caret : 0;
        ParseJsSource(Ed.Text(), html, Level, true, FileName, KeepRefs, Own);
        BuildDomElements(Ed.Text(), OwnElements);
        Items = &Own;
        Elements = &OwnElements;
        this->Caret = Scan ? Caret : int(Ed.Text().size()) + 1;
    }
};

// The insight of a long document read around the caret, or null.
const TJsInsight* JsInsightFor(const TEditorText& Ed, TDocumentInsight* Insight, bool IsHtml,
                               const QString& FileName, std::shared_ptr<const TJsInsight>& Hold) {
    if (!Insight || Ed.IsWhole())
        return nullptr;
    Hold = Insight->Js(IsHtml, FileName);
    return Hold.get();
}

bool JsItemsAt(const TEditorText& Ed, TDocumentInsight* Insight, bool IsHtml, bool UserForced,
               const QString& FileName, bool HintMode, QString& Context,
               const TCustomDataFile& File, TPArrJsItems& Items, int& ParamIndex, int& ACType,
               int& LineOffset, int& WordLength, int& WordStart) {
    Context.clear();
    ParamIndex = 0;
    LineOffset = 0;
    WordLength = 0;
    WordStart = 0;
    const TEasyTextAccess& Edit = Ed.Editor();
    const TCustomEasyEditSource& source = *Edit.AccessSource();
    const QString& text = Ed.Text();
    const TTokenReader tokens(Ed);
    int caret = std::clamp(Ed.CaretPos(), 1, int(text.size()) + 1);

    // A blank just typed opens no list.
    if (!UserForced && !HintMode && (caret <= 1 || tokens.At(caret - 1, true) == WhitespaceToken))
        return false;

    if (HintMode) {
        const int call = FindHintCall(text, tokens, caret, ParamIndex);
        if (call == 0)
            return false;
        caret = call;
    } else {
        const QPoint at = Edit.AccessCaret();
        const int lineEnd = source.LineEndCol(at.y());
        if (at.x() > lineEnd)
            LineOffset = at.x() - lineEnd;
    }

    // A caret inside the arguments of setAttribute on its line.
    bool inSetAttribute = false;
    if (!HintMode) {
        for (int p = caret - 1; p >= 1; --p) {
            const QChar c = text[p - 1];
            if (c == u'\n' || c == u'\r' || c == u';')
                break;
            if (c == u'(') {
                inSetAttribute = LowerIdentBefore(text, p).endsWith(QLatin1String("setattribute"));
                break;
            }
        }
    }

    const TExpressionScan scan = ScanExpressionBack(text, tokens, caret, inSetAttribute);
    int exprStart = scan.Stop + 1;
    while (exprStart < caret && IsScriptBlank(text[exprStart - 1]))
        ++exprStart;
    WordStart = std::min(scan.WordStart > 0 ? scan.WordStart : exprStart, caret);
    const QString expr = WithoutBlanks(text.mid(exprStart - 1, caret - exprStart));

    TJsChainState state;
    state.File = &File;
    state.FilePath = FileName;
    state.HintMode = HintMode;
    state.ACType = ACType;
    {
        const qsizetype last =
            std::max({expr.lastIndexOf(u'('), expr.lastIndexOf(u','), expr.lastIndexOf(u'[')});
        state.NoComma = last < 0 || expr[last] != u',';
    }

    // A value assigned to a style property: the window lists the property's CSS values.
    int beforeExpr = exprStart - 1;
    while (beforeExpr >= 1 && IsScriptBlank(text[beforeExpr - 1]))
        --beforeExpr;
    if (CharAt(text, beforeExpr) == u'=') {
        state.AfterEquals = true;
        int p = beforeExpr - 1;
        while (p >= 1 && IsScriptBlank(text[p - 1]))
            --p;
        const int nameEnd = p;
        while (p >= 1 && IsNameChar(text[p - 1]))
            --p;
        const QStringList names = text.mid(p, nameEnd - p).split(u'.');
        if (!HintMode && names.size() >= 2 && names[names.size() - 2] == u"style") {
            Context = names.last();
            ACType += IsQuote(CharAt(text, exprStart)) ? 6 : 7;
            WordStart = exprStart;
            WordLength = ValueEnd(text, exprStart, caret) - WordStart;
            return true;
        }
    }

    // The word the chosen item replaces.
    const qsizetype separator =
        std::max({expr.lastIndexOf(u'('), expr.lastIndexOf(u'.'), expr.lastIndexOf(u'[')});
    state.InArgument = separator >= 0 && expr[separator] != u'.';
    if (!HintMode) {
        WordLength = std::max(0, WordEnd(text, tokens, caret) - WordStart);
        if (Ed.SelLength() > 0) {
            WordStart = Ed.CaretPos();
            WordLength = Ed.SelLength();
        }
    }

    // The chain: the parts before the member being completed, then "%%%".
    QString chain;
    QString object;
    bool rewritten = false;
    if (!state.InArgument) {
        const qsizetype dot = expr.lastIndexOf(u'.');
        if (dot >= 0) {
            object = expr.left(dot);
            chain = object + QStringLiteral(".%%%");
        }
        state.HintWord = expr.mid(dot + 1);
    } else {
        chain = expr;
    }
    if (!HintMode && chain.startsWith(QLatin1String("this."))) {
        chain.remove(0, 5);
        rewritten = true;
    }
    const qsizetype prototype = chain.indexOf(QLatin1String(".prototype."));
    if (prototype >= 0) {
        chain.replace(prototype, 11, u'.');
        rewritten = true;
    }
    QStringList parts = chain.isEmpty() ? QStringList() : chain.split(u'.');
    {
        int p = WordStart - 1;
        while (p >= 1 && IsScriptBlank(text[p - 1]))
            --p;
        state.WordBefore = LowerIdentBefore(text, p + 1);
    }

    // The document's items, the project's, the page's elements.
    std::shared_ptr<const TJsInsight> hold;
    const TJsDocument doc(Ed, JsInsightFor(Ed, Insight, IsHtml, FileName, hold), IsHtml, caret,
                          FileName, !HintMode, true);
    const TPArrJsItems& project = ProjectJsItemTree();
    TVisibleItems visible(*doc.Items, project, true, doc.Level, doc.Caret);
    state.DocItems = doc.Items;
    state.ProjectItems = &project;
    state.Elements = doc.Elements;
    state.Visible = [&visible]() -> const TPArrJsItems& { return visible.Get(); };

    // Up to five attempts, the fifth final; an attempt may put a variable's type in place of
    // the chain's first name for the next.
    bool result = false;
    bool ended = false;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const QStringList before = parts;
        if (ResolveJsChain(state, parts, Items, ended, !rewritten, attempt == 5)) {
            result = true;
            break;
        }
        if (attempt == 5)
            break;
        if (parts == before || attempt == 4) {
            if (!HintMode && CountDeclaredJsItems(Items) > 0) {
                result = true;
            } else {
                result = ResolveJsChain(state, parts, Items, ended, !rewritten || HintMode, true) ||
                         CountDeclaredJsItems(Items) > 0;
            }
            break;
        }
    }
    if (HintMode) {
        // Only a hint text answers a hint request; members listed on the way are not one.
        DisposeJsItems(Items);
        Context = result ? state.Context : QString();
        return !Context.isEmpty();
    }
    ACType = state.ACType;
    Context = state.Context;

    // The global list, for a word with at most one name before it.
    if ((Items.size() <= 1) && parts.size() <= 1) {
        DisposeJsItems(Items);
        for (const PTJsItem& item : visible.Get())
            AppendJsItem(Items, *item);
        LoadJsObjectMembers(File, QStringLiteral("%objects"), Items, false);
        LoadJsKeywords(File, state.AfterEquals, Items);
        AddLibraryJsItems(QString(), Items);
        result = true;
    }

    // The members written after the same object elsewhere, and the libraries' for it.
    if (parts.contains(QStringLiteral("%%%"))) {
        const size_t before = Items.size();
        const bool words = AddSourceMemberItems(Ed, object, exprStart - 1, FileName,
                                                tokens.At(exprStart, true), Items);
        AddLibraryJsItems(object, Items);
        if (words || Items.size() > before)
            result = true;
    }

    SortJsItemsByName(Items, 0, int(Items.size()) - 1);
    RemoveDuplicateJsItems(Items);
    return result;
}

bool JsStringContextAt(const TEditorText& Ed, TDocumentInsight* Insight, QString& Word,
                       int& WordStart, const QString& FileName, TPArrJsItems& Items,
                       int& WordLength) {
    Word.clear();
    const QString& text = Ed.Text();
    if (text.trimmed().isEmpty())
        return false;
    const TTokenReader tokens(Ed);
    const int caret = std::clamp(Ed.CaretPos(), 1, int(text.size()) + 1);
    if (caret <= 1 || tokens.At(caret - 1, true) != AttributeValueToken)
        return false;

    int p = IsNameChar(CharAt(text, caret - 1)) ? caret - 1 : caret;
    while (p >= 1 && IsCompletionIdentChar(text[p - 1]))
        --p;
    WordStart = std::min(p + 1, caret);
    int q = WordStart - 1;
    while (q >= 1 && IsNameChar(text[q - 1]))
        --q;
    QString object = text.mid(q, WordStart - 1 - q);
    object.chop(1);
    int end = caret;
    while (end <= int(text.size()) && IsCompletionIdentChar(text[end - 1]))
        ++end;
    if (CharAt(text, end) == u'(') {
        QString arguments;
        bool closed = false;
        ReadCallArguments(text, end, false, arguments, closed);
    }
    WordLength = end - WordStart;
    Word = text.mid(WordStart - 1, WordLength);

    std::shared_ptr<const TJsInsight> hold;
    const TJsDocument doc(Ed, JsInsightFor(Ed, Insight, true, FileName, hold), true, caret,
                          FileName, true, false);
    TVisibleItems visible(*doc.Items, ProjectJsItemTree(), false, doc.Level, doc.Caret);
    InsertJsItemsSorted(Items, visible.Get());

    // The occurrence being typed starts at the object's last part.
    const qsizetype lastDot = object.lastIndexOf(u'.');
    const int objectOffset = q + int(lastDot + 1);
    object = object.mid(lastDot + 1);
    AddSourceMemberItems(Ed, object, objectOffset, FileName, IdentToken, Items);
    AddLibraryJsItems(object, Items);

    SortJsItemsByName(Items, 0, int(Items.size()) - 1);
    RemoveDuplicateJsItems(Items);
    return true;
}

} // namespace

bool GetJsCompletionItems(const TEasyTextAccess& Edit, bool IsHtml, bool UserForced,
                          const QString& FileName, bool HintMode, QString& Context,
                          const TCustomDataFile& File, TPArrJsItems& Items, int& ParamIndex,
                          int& ACType, int& LineOffset, int& WordLength, int& WordStart) {
    const TEditorText ed(Edit, InsightSpan(Edit));
    const bool found = JsItemsAt(ed, TDocumentInsight::Of(Edit.AccessSource()), IsHtml, UserForced,
                                 FileName, HintMode, Context, File, Items, ParamIndex, ACType,
                                 LineOffset, WordLength, WordStart);
    if (WordStart > 0)
        WordStart = ed.ToWhole(WordStart);
    return found;
}

bool GetJsStringContext(const TEasyTextAccess& Edit, QString& Word, int& WordStart,
                        const QString& FileName, TPArrJsItems& Items, int& WordLength) {
    const TEditorText ed(Edit, InsightSpan(Edit));
    const bool found = JsStringContextAt(ed, TDocumentInsight::Of(Edit.AccessSource()), Word,
                                         WordStart, FileName, Items, WordLength);
    if (WordStart > 0)
        WordStart = ed.ToWhole(WordStart);
    return found;
}
