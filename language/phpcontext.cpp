#include "language/phpcontext.h"

#include "language/contextchars.h"

#include "editor/model/easytextaccess.h"
#include "language/callsignature.h"
#include "language/codeindexproject.h"
#include "language/documentinsight.h"
#include "language/editortext.h"
#include "language/jsitems.h"
#include "language/phpdeclarations.h"
#include "language/phpmembers.h"
#include "language/textscan.h"

#include <QSet>

using namespace ContextChars;

namespace {

bool IsPhpPunctuation(QChar C) {
    return !C.isNull() && QStringView(u"()*+,-./;?{}").contains(C);
}

// The text with A to Z lowered: what the keyword tests compare with, at a fraction of the cost
// of lowering every letter of a long document.
QString AsciiLowered(const QString& Text) {
    QString lower = Text;
    char16_t* c = reinterpret_cast<char16_t*>(lower.data());
    for (char16_t* end = c + lower.size(); c != end; ++c)
        if (*c >= u'A' && *c <= u'Z')
            *c += 32;
    return lower;
}

// The end of the parenthesis that opens at Pos, when no line break or punctuation other than
// "," comes before its ")": the position after it; else Pos.
int SkipShortPhpCall(const QString& Text, int Pos) {
    if (CharAt(Text, Pos) != u'(')
        return Pos;
    int k = Pos + 1;
    while (k <= Text.size()) {
        const QChar c = CharAt(Text, k);
        if (c == u')')
            return k + 1;
        if (c == u'\n' || c == u'\r' || (IsPhpPunctuation(c) && c != u','))
            return Pos;
        ++k;
    }
    return Pos;
}

// The string holding the character at Pos puts variables in ("...", `...`): a double-quoted
// or backquoted string that starts on the line of Pos, within MaxStringLookBack characters.
// Strings that begin on an earlier line (heredocs among them) are not looked into.
bool InInterpolatingString(const TEditorText& Ed, int Pos) {
    constexpr int MaxStringLookBack = 2000;
    const QString& text = Ed.Text();
    const auto inString = [&Ed](int At) {
        const QString t = Ed.TokenOf(At, true);
        return t == QLatin1String("tphpstring") || t == QLatin1String("tphpstringvar");
    };
    int start = Pos;
    for (int n = 0; start > 1 && n < MaxStringLookBack; ++n) {
        if (IsLineBreak(CharAt(text, start - 1)) || !inString(start - 1))
            break;
        --start;
    }
    const QChar open = CharAt(text, start);
    return start < Pos && (open == u'"' || open == u'`') && !IsLineBreak(CharAt(text, start - 1)) &&
           (start == 1 || !inString(start - 1));
}

// The lower-cased keyword ends at Pos and a character of Before (or a blank) precedes it.
bool PhpKeywordEndsAt(const QString& Lower, int Pos, QStringView Keyword, QStringView Before) {
    const int start = Pos - int(Keyword.size()) + 1;
    if (start < 2 || QStringView(Lower).mid(start - 1, Keyword.size()) != Keyword)
        return false;
    const QChar c = CharAt(Lower, start - 1);
    return IsAllBlank(c) || Before.contains(c);
}

// An anonymous class has no name to write.
void AppendPhpClassItems(const TPhpItems& From, TPhpItems& Items, auto Keep) {
    for (const TPhpItem& item : From)
        if ((item.ItemType == pitClass || item.ItemType == pitNamespaceOrClassAlias) &&
            !IsAnonymousPhpClass(item.Name) && Keep(item))
            Items.push_back(item);
}

// The members after an operator: after "::" the static ones and the constants; after
// "$this->" those that are not static; after another object's "->" those that are not static
// (static functions excepted) and no constants. Without a Scope another object offers its
// public members only; with one, what the scope may use decides for every operator.
bool KeepMemberAfterOperator(const TPhpItem& Item, const QString& Operator, bool IsThis,
                             const TPhpMemberScope* Scope) {
    if (Scope && !Scope->Visible(Item))
        return false;
    if (Operator != QLatin1String("->"))
        return Item.isStatic || Item.ItemType == pitConstant;
    if (IsThis)
        return !Item.isStatic;
    return (!Item.isStatic || Item.ItemType == pitFunction) &&
           (Scope || Item.ItemScope == pscUnknown || Item.ItemScope == pscPublic) &&
           Item.ItemType != pitConstant;
}

bool AddChainWords(const TEditorText& Ed, const QString& VarName, int Pos, TPhpItems& Items);

// GetPhpCompletionContext over the text Ed read and its Source; the positions it sets are
// positions in Ed's text (the caller makes them whole-text positions).
bool PhpContextAt(const TEditorText& ed, const TPhpCaretSource& Source, bool UserForced,
                  bool AllowWords, QString& Word, int& WordStart, int& WordLength, int& LineOffset,
                  int& Kind, TPhpItems& Items, const QString& FileName,
                  const TCustomDataFile* PhpObjFile, QString& DocClass, QString& Namespace,
                  bool WithFilePaths, bool Visibility) {
    Word.clear();
    WordStart = 0;
    WordLength = 0;
    LineOffset = 0;
    DocClass.clear();
    Namespace.clear();
    const QString& text = ed.Text();
    if (std::all_of(text.cbegin(), text.cend(), [](QChar C) { return C.isSpace(); }))
        return false;
    const QString lower = AsciiLowered(text);
    const int caret = ed.CaretPos();
    const bool beyond = ed.CaretBeyondLineEnd() > 0;
    const QChar p1 = CharAt(text, caret - 1);
    const QChar p2 = CharAt(text, caret - 2);
    Namespace = Source.NamespaceAt(Source.FromWindow(caret - 1));

    // The token of the text the caret follows.
    const QString token = ed.TokenAtPlace(caret);
    bool staticWord = false;
    if (token != QLatin1String("tphpvar")) {
        int i = caret - 1;
        while (i >= 1 && (IsQualifiedChar(CharAt(text, i)) || CharAt(text, i) == u'$'))
            --i;
        staticWord = CharAt(text, i) == u':' && CharAt(text, i - 1) == u':';
    }

    // Variables. The shipped scheme styles a "$" with no name after it yet as a symbol, and
    // inside a string as the string.
    if (!staticWord &&
        (token == QLatin1String("tphpvar") || token == QLatin1String("tphpstringvar") ||
         (token == QLatin1String("tphpsymbol") && p1 == u'$') ||
         (token == QLatin1String("tphpstring") && p1 == u'$' && p2 != u'\\' &&
          InInterpolatingString(ed, caret - 1)))) {
        const QChar after = CharAt(text, caret);
        // A "$" typed before a name ("$|name") asks for the variables as the name with its
        // "$" would; inside a name ("$na|me") only when asked for.
        const bool dollarBeforeName = p1 == u'$' && IsNameChar(after);
        if (!UserForced && !dollarBeforeName && (IsQualifiedChar(after) || after == u'$'))
            return false; // inside a word
        int i = caret;
        if (p1 != u'$' && CharAt(text, caret) != u'$')
            i = caret - 1;
        while (i >= 1 && IsQualifiedChar(CharAt(text, i)))
            --i;
        if (CharAt(text, i) == u'$')
            ++i;
        if (CharAt(text, i - 1) != u'$')
            return false;
        WordStart = i;
        int end = std::max(caret, WordStart);
        while (IsQualifiedChar(CharAt(text, end)))
            ++end;
        WordLength = end - WordStart;
        // The name part the list goes by: what was typed of it, or the name after the "$".
        Word = dollarBeforeName ? text.mid(WordStart - 1, WordLength)
                                : text.mid(WordStart - 1, std::max(caret - WordStart, 0));
        return true;
    }

    bool result = false;
    const bool ident = token == QLatin1String("tphpident");
    const bool symbol = token == QLatin1String("tphpsymbol");
    bool staticFollow = false;

    // Members.
    if (staticWord || symbol || (p2 == u':' && token == QLatin1String("tnone")) ||
        (ident && !beyond)) {
        WordStart = caret;
        WordLength = 0;
        const bool touches =
            staticWord ||
            (ident && (IsQualifiedChar(p1) || IsQualifiedChar(CharAt(text, caret)))) ||
            IsQualifiedChar(CharAt(text, caret));
        if (touches) {
            int s = caret - 1;
            while (s >= 1 && IsQualifiedChar(CharAt(text, s)))
                --s;
            if (staticWord && CharAt(text, s) == u'$')
                --s;
            WordStart = s + 1;
            int e = WordStart;
            while (IsQualifiedChar(CharAt(text, e)) || CharAt(text, e) == u'$')
                ++e;
            Word = lower.mid(WordStart - 1, e - WordStart);
            WordLength = e - WordStart;
            if (CharAt(text, e) == u':' && CharAt(text, e + 1) == u':')
                staticFollow = true;
            int after = e;
            if (CharAt(text, e) == u'(') {
                Word += QLatin1String("()");
                after = SkipShortPhpCall(text, e);
            }
            while (IsLineBlank(CharAt(text, after)))
                ++after;
            if (after > e && CharAt(text, after) == u'$' && after != e)
                staticFollow = true;
        }
        WordLength = std::max(WordLength, caret - WordStart);
        if (ed.SelLength() > 0) {
            WordStart = caret;
            WordLength = ed.SelLength();
        }
        int before = WordStart;
        while (IsLineBlank(CharAt(text, before - 1)))
            --before;
        QString chain, varName, chainClass;
        bool isThis = false;
        int chainStart = -1;
        ResolveMemberChainBack(text, lower, before, chain, isThis, varName, chainClass, chainStart);
        DocClass = chainClass;
        bool raised = false;
        if (!varName.isEmpty() || !DocClass.isEmpty() || !chain.isEmpty()) {
            TPhpItems found;
            // A list offers only what the code at the caret may use; go to declaration finds
            // any member.
            TPhpMemberScope scope;
            const bool members =
                ResolvePhpCallItems(Source, Source.FromWindow(caret), varName, chain, found,
                                    FileName, PhpObjFile, DocClass, WithFilePaths, false, &scope);
            const TPhpMemberScope* visible = Visibility ? &scope : nullptr;
            if (members) {
                const QString op = QString(p2) + p1;
                if (op != QLatin1String("::") && op != QLatin1String(":$") &&
                    op != QLatin1String("->")) {
                    for (const TPhpItem& item : found)
                        if (!visible || visible->Visible(item))
                            Items.push_back(item);
                } else {
                    const QString kind = op == QLatin1String("->") ? op : QStringLiteral("::");
                    for (const TPhpItem& item : found)
                        if (KeepMemberAfterOperator(item, kind, isThis, visible))
                            Items.push_back(item);
                }
                Kind += 2;
                raised = true;
                result = true;
            }
        }
        if (chainStart > 0) {
            if (!raised)
                Kind += 2;
            // The chain as written, without the operator that ends it.
            QString source = text.mid(chainStart - 1, std::max(before - chainStart, 0)).trimmed();
            while (!source.isEmpty() && QStringView(u"-:>?").contains(source.back()))
                source.chop(1);
            if (!source.isEmpty() && AddChainWords(ed, source, chainStart, Items))
                result = true;
        }
    }

    // Keywords. The shipped scheme styles `extends`, `new` and `use` as reserved words, so the
    // token before a blank after them is that of the keyword.
    const bool reserved = token == QLatin1String("tphpresword");
    if (!result && (symbol || reserved || (ident && !beyond))) {
        int ws = caret;
        while (ws > 1 && IsQualifiedChar(CharAt(text, ws - 1)))
            --ws;
        WordStart = ws;
        WordLength = 0;
        int wordEnd = ws;
        while (IsQualifiedChar(CharAt(text, wordEnd)))
            ++wordEnd;
        const int wordLength = wordEnd - ws;
        const QString prefix = text.mid(ws - 1, std::max(caret - ws, 0));
        int p = ws - 1;
        if (CharAt(text, p) == u';')
            --p;
        while (p >= 1 && IsAllBlank(CharAt(text, p)))
            --p;
        if (PhpKeywordEndsAt(lower, p, u"extends", u"")) {
            Kind = pckExtendsClasses;
            Word = prefix;
            WordLength = wordLength;
            // The class being declared is never its own parent.
            int d = p - 7;
            while (d >= 1 && IsAllBlank(CharAt(text, d)))
                --d;
            int dEnd = d;
            while (d >= 1 && IsQualifiedChar(CharAt(text, d)))
                --d;
            const QString declared = text.mid(d, dEnd - d);
            TPhpItems classes;
            ParsePhpWithIncludes(Source, FileName, 1028, classes, WithFilePaths,
                                 Source.FromWindow(ws));
            AppendPhpClassItems(classes, Items, [&](const TPhpItem& Item) {
                const QString last = Item.Name.mid(Item.Name.lastIndexOf(u'\\') + 1);
                return Item.ItemScope != pscFinal &&
                       (declared.isEmpty() ||
                        (!SameName(Item.Name, declared) && !SameName(last, declared)));
            });
            return true;
        }
        if (PhpKeywordEndsAt(lower, p, u"new", u"=") || staticFollow) {
            Word = prefix;
            WordLength = SkipShortPhpCall(text, wordEnd) - ws;
            Kind += 4;
            TPhpItems classes;
            ParsePhpWithIncludes(Source, FileName, 1028, classes, WithFilePaths,
                                 Source.FromWindow(ws));
            // Only classes can be made; a class named before "::" may be abstract.
            AppendPhpClassItems(classes, Items, [&](const TPhpItem& Item) {
                return staticFollow ||
                       (Item.ItemScope != pscAbstract && Item.ItemScope != pscInterface &&
                        Item.ItemScope != pscTrait && Item.ItemScope != pscEnum);
            });
            if (CharAt(text, wordEnd) == u':' && CharAt(text, wordEnd + 1) == u':') {
                Kind = pckExtendsClasses;
                QString cls = text.mid(ws - 1, wordLength);
                TPhpItems reached;
                ResolvePhpCallItems(Source, Source.FromWindow(caret), QString(),
                                    cls + QStringLiteral("::"), reached, FileName, PhpObjFile, cls,
                                    WithFilePaths, true);
                QSet<QString> given;
                for (const TPhpItem& item : Items)
                    if (item.ItemType == pitClass)
                        given.insert(item.Name.toLower());
                for (const TPhpItem& item : reached)
                    if (item.ItemType == pitClass && !given.contains(item.Name.toLower())) {
                        given.insert(item.Name.toLower());
                        Items.push_back(item);
                    }
            }
            return true;
        }
        if (PhpKeywordEndsAt(lower, p, u"use", u"")) {
            // Inside a class body `use` takes traits: the braces of the nearest class before
            // it are still open. After a class that has ended it imports names.
            bool inClass = false;
            bool seen = false;
            for (qsizetype at = lower.lastIndexOf(QLatin1String("class"), p - 4); at >= 0;
                 at = at > 0 ? lower.lastIndexOf(QLatin1String("class"), at - 1) : -1) {
                if (at > 0 && IsAllBlank(lower[at - 1]) && IsAllBlank(CharAt(lower, int(at) + 6))) {
                    int depth = 0;
                    for (qsizetype i = lower.indexOf(u'{', at); i >= 0 && i < p - 4; ++i) {
                        if (lower[i] == u'{')
                            ++depth;
                        else if (lower[i] == u'}' && --depth == 0)
                            break;
                    }
                    inClass = depth > 0;
                    seen = true;
                    break;
                }
            }
            // No class in a long document's window: the whole document's classes tell.
            if (!seen && Source.KeptClassAt(Source.FromWindow(p), true))
                inClass = true;
            Word = prefix;
            WordLength = wordLength;
            TPhpItems classes;
            if (inClass) {
                Kind = pckTraits;
                ParsePhpWithIncludes(Source, FileName, 1028, classes, WithFilePaths,
                                     Source.FromWindow(ws));
                AppendPhpClassItems(classes, Items, [](const TPhpItem& Item) {
                    return Item.ItemType == pitClass && Item.ItemScope == pscTrait;
                });
            } else {
                Kind = pckUseNames;
                ParsePhpWithIncludes(Source, FileName, 4, classes, WithFilePaths,
                                     Source.FromWindow(ws));
                AppendPhpClassItems(classes, Items, [](const TPhpItem& Item) {
                    return Item.ItemScope != pscTrait;
                });
            }
            return true;
        }
    }
    if (result)
        return true;

    // Words.
    LineOffset = 0;
    if (!AllowWords && !UserForced)
        return false;
    Kind += 1;
    Word.clear();
    const QChar after = CharAt(text, caret);
    if ((IsAllBlank(p1) || (IsPhpPunctuation(p1) && p1 != u'{')) &&
        (IsAllBlank(after) || (IsPhpPunctuation(after) && after != u'}'))) {
        WordStart = caret;
        WordLength = 0;
        return true;
    }
    if (beyond) {
        WordStart = caret;
        WordLength = 0;
        LineOffset = ed.CaretBeyondLineEnd();
        return true;
    }
    int p = caret;
    if (IsAllBlank(p1) && IsNameChar(after))
        ++p;
    if (!IsQualifiedChar(CharAt(text, p - 1)))
        return false;
    const QString wordToken = ed.TokenOf(p - 1, true);
    if (wordToken != QLatin1String("tphpident") && wordToken != QLatin1String("tphpresword") &&
        wordToken != QLatin1String("tnone"))
        return false;
    int s = p - 1;
    while (s > 1 && IsQualifiedChar(CharAt(text, s - 1)))
        --s;
    int e = p;
    while (IsQualifiedChar(CharAt(text, e)))
        ++e;
    Word = text.mid(s - 1, e - s);
    if (CharAt(text, e) == u'(' && CharAt(text, e + 1) == u')')
        Word += QLatin1String("()");
    WordStart = s;
    WordLength = e - s;
    return UserForced || text.mid(s - 3, 2) != QLatin1String("<?") ||
           !QStringLiteral("php").startsWith(Word.toLower());
}

// The whole-text positions of a context found at Ed's caret.
bool WholePositions(const TEditorText& Ed, bool Found, int& WordStart) {
    if (WordStart > 0)
        WordStart = Ed.ToWhole(WordStart);
    return Found;
}

bool AddChainWords(const TEditorText& Ed, const QString& VarName, int Pos, TPhpItems& Items) {
    if (VarName.isEmpty())
        return false;
    // "obj->name", "obj?->name", "Cls::name": the name characters after the operator run.
    static const TTextCharSet nameChars =
        TTextCharSet("_").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    static const TTextCharSet operatorChars("-:>?");
    static const TTextCharSet callChars("(");
    QStringList names;
    CollectMemberWords(Ed, VarName, Pos - 1, nameChars, operatorChars, callChars, names, QString());
    if (names.isEmpty())
        return false;
    // The names the items already give: without their "$", a function's also with "()".
    QSet<QString> given;
    for (const TPhpItem& item : Items) {
        given.insert(QString(item.Name).remove(u'$'));
        if (item.ItemType == pitFunction)
            given.insert(item.Name + QLatin1String("()"));
    }
    for (const QString& found : std::as_const(names)) {
        QString name = found;
        if (name.endsWith(u'('))
            name += u')';
        if (given.contains(name))
            continue;
        given.insert(name);
        TPhpItem item;
        item.Name = name;
        item.ItemType = pitSourceTextItem;
        item.Contents = QStringLiteral("%source text item%");
        Items.push_back(std::move(item));
    }
    return true;
}

} // namespace

bool GetPhpCompletionContext(const TEasyTextAccess& Editor, bool UserForced, bool AllowWords,
                             QString& Word, int& WordStart, int& WordLength, int& LineOffset,
                             int& Kind, TPhpItems& Items, const QString& FileName,
                             const TCustomDataFile* PhpObjFile, QString& DocClass,
                             QString& Namespace, bool WithFilePaths) {
    // A document with an insight is read around the caret; its whole text is the insight's.
    TDocumentInsight* insight = TDocumentInsight::Of(Editor.AccessSource());
    const TEditorText ed(Editor, InsightSpan(Editor));
    const TPhpCaretSource source(ed, insight && !ed.IsWhole() ? insight->Php() : nullptr);
    const bool found =
        PhpContextAt(ed, source, UserForced, AllowWords, Word, WordStart, WordLength, LineOffset,
                     Kind, Items, FileName, PhpObjFile, DocClass, Namespace, WithFilePaths, true);
    return WholePositions(ed, found, WordStart);
}

bool AddChainSourceTextItems(const TEasyTextAccess& Editor, const QString& VarName, int Pos,
                             TPhpItems& Items) {
    return AddChainWords(TEditorText(Editor), VarName, Pos, Items);
}

bool FindDeclarationAt(const TEasyTextAccess& Editor, int Kind, const QString& FileName,
                       int& Position, QString& DeclFile) {
    Position = 0;
    DeclFile.clear();
    const TEditorText ed(Editor);
    const QString& text = ed.Text();
    const int caret = std::max(ed.CaretPos(), 1);
    int s = caret - 1;
    while (s >= 1 && IsQualifiedChar(CharAt(text, s)))
        --s;
    const int start = CharAt(text, s) == u'$' ? s : s + 1;
    int e = start;
    while (IsQualifiedChar(CharAt(text, e)) || CharAt(text, e) == u'$')
        ++e;
    const QString word = text.mid(start - 1, e - start);
    if (word.isEmpty())
        return false;

    QString contextWord, docClass, space;
    int wordStart = 0, wordLength = 0, lineOffset = 0;
    int kind = Kind;
    TPhpItems items;
    // A command run once: the whole text, its positions exact.
    if (!PhpContextAt(ed, TPhpCaretSource(text), true, true, contextWord, wordStart, wordLength,
                      lineOffset, kind, items, FileName, nullptr, docClass, space, true, false))
        return false;
    QString qualified = word;
    ResolvePhpClassName(qualified, space, items);

    const TPhpItem* found = nullptr;
    auto first = [&found](const TPhpItems& List, auto Matches) {
        for (const TPhpItem& item : List)
            if (item.Start > 0 && Matches(item)) {
                found = &item;
                return;
            }
    };
    TPhpItems candidates;
    switch (kind) {
    case pckVariables:
        if (items.empty()) {
            QString unused;
            ParsePhpSource(text, true, false, false, true, false, caret, QString(), unused, 1,
                           candidates);
            first(candidates, [&](const TPhpItem& Item) {
                return Item.ItemType == pitVariable && Item.Name == word;
            });
        }
        break;
    case pckNewClasses:
    case pckExtendsClasses:
    case pckTraits:
    case pckUseNames:
        first(items, [&](const TPhpItem& Item) {
            return Item.ItemType == pitClass && SameName(Item.Name, qualified);
        });
        break;
    case pckWords:
        ParsePhpWithIncludes(text, FileName, 72, candidates, true, caret);
        first(candidates, [&](const TPhpItem& Item) { return SameName(Item.Name, qualified); });
        if (!found)
            first(candidates, [&](const TPhpItem& Item) { return SameName(Item.Name, word); });
        break;
    case pckMembers: {
        const QString property = u'$' + word;
        first(items, [&](const TPhpItem& Item) {
            return (Item.ItemType == pitFunction && SameName(Item.Name, word)) ||
                   Item.Name == word || Item.Name == property;
        });
        break;
    }
    default:
        break;
    }
    if (!found)
        return false;
    Position = found->Start;
    // Items of the project index carry the stored (portable) form of their file.
    DeclFile = found->FilePath.isEmpty() ? QString() : IndexPathFromPortable(found->FilePath);
    return true;
}
