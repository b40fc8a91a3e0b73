/*
 * Works out what surrounds the caret in a Smarty template, or in other source text, so that
 * completion knows what to offer. Each public function at the end wraps the text span given by
 * InsightSpan in a TEditorText and hands it to a helper above, which works in positions of that
 * span; the wrapper then maps positive positions back to the whole text. The Smarty helpers read
 * characters and style tokens together, and two of them share TagNameBack, a backward walk to the
 * brace that opens the tag. Source text completion instead merges library items with words found
 * after the same object.
 */
#include "language/smartycontext.h"

#include "language/contextchars.h"

#include "language/documentinsight.h"
#include "language/editortext.h"
#include "language/jsitems.h"
#include "language/textscan.h"

#include <algorithm>

using namespace ContextChars;

namespace {

// Pos is 1-based. The result is empty when no name character stands at Pos, which callers use as
// "no word here".
QString SmartyNameRunAt(const QString& Text, int Pos) {
    int e = Pos;
    while (IsNameChar(CharAt(Text, e)))
        ++e;
    return Text.mid(Pos - 1, e - Pos);
}

// A brace counts as the edge of a tag only under this token; a "{" styled otherwise is walked over
// like any other character.
const QString SmartyTemplateToken = QStringLiteral("tsmtemplate");
const QString SmartySymbolToken = QStringLiteral("tsmsymbol");

// GetSmartyTagNameBack over the text Ed read, Pos and AttributePos positions in it.
void TagNameBack(const TEditorText& ed, int Pos, QString& TagName, int& AttributePos) {
    // AttributePos ends as the start of the attribute's name, or as a mark: -1 when no "=" was
    // met, -2 when Pos touches no name character, 0 when an "=" was met but no blank before its
    // name. With -2 the "=" search is off, yet the tag name is still looked for.
    TagName.clear();
    AttributePos = -1;
    const QString& text = ed.Text();
    int p = std::clamp(Pos, 1, int(text.size()) + 1);
    if (!IsNameChar(CharAt(text, p)) && !IsNameChar(CharAt(text, p - 1))) {
        AttributePos = -2;
    } else if (IsNameChar(CharAt(text, p))) {
        const int from = p;
        while (IsNameChar(CharAt(text, p)))
            ++p;
        const bool moved = p != from;
        while (IsAllBlank(CharAt(text, p)))
            ++p;
        // Stepping past the "=" puts it inside the backward walk, so a position on an attribute's
        // own name finds that attribute too.
        if (CharAt(text, p) == u'=')
            ++p;
        else if (moved)
            --p;
    }
    // Back to the tag's "{", noting the attribute an "=" on the way belongs to. A "}" on the
    // way back closes an earlier tag: then Pos is in none.
    bool opened = false;
    for (int k = std::min(p - 1, int(text.size())); k >= 1; --k) {
        const QChar c = text[k - 1];
        const QString token = ed.TokenOf(k, true);
        if (token == SmartyTemplateToken) {
            opened = c == u'{';
            p = k;
            break;
        }
        // Only the "=" nearest to Pos counts, since AttributePos is no longer -1 afterwards. In
        // "{foo bar=1}" with Pos 10 the "=" is at 9, b stops at the blank at 5 and k becomes 6;
        // the loop's own step then lands on 5, and the whitespace token there sets AttributePos to
        // 6.
        if (AttributePos == -1 && c == u'=' && token == SmartySymbolToken) {
            AttributePos = 0;
            int b = k - 1;
            while (b >= 1 && IsAllBlank(text[b - 1]))
                --b;
            while (b >= 1 && IsNameChar(text[b - 1]))
                --b;
            k = b + 1;
        } else if (AttributePos == 0 && token == QLatin1String("twhitespace")) {
            AttributePos = k + 1;
        }
    }
    // AttributePos may already hold a position here, so an empty TagName is what tells the caller
    // that Pos is in no tag.
    if (!opened)
        return;
    // A closing tag yields the same name as its opening tag: "{/foo}" gives "foo".
    int n = p + 1;
    if (CharAt(text, n) == u'/')
        ++n;
    TagName = SmartyNameRunAt(text, n);
}

// Kind comes in as the caller's base value and goes out as that base plus an offset for the
// context found. It may have changed even when the result is false.
bool SmartyContextAt(const TEditorText& ed, QString& Word, int& Kind, int& LineOffset,
                     int& WordLength, int& WordStart, QString& TagName) {
    Word.clear();
    WordStart = 0;
    WordLength = 0;
    LineOffset = 0;
    TagName.clear();
    const QString& text = ed.Text();
    if (IsBlankText(text))
        return false;
    const int start = Kind;
    const int caret = ed.CaretPos();
    const QChar before = CharAt(text, caret - 1);
    const QChar after = CharAt(text, caret);
    QString token = ed.TokenAtPlace(caret, true);
    int wordPos = caret;
    if (IsNameChar(before)) {
        while (IsNameChar(CharAt(text, wordPos - 1)))
            --wordPos;
    } else if (ed.SelLength() == 0 && IsNameChar(after)) {
        token = ed.TokenOf(caret, true); // the word that starts at the caret
    } else if (IsAllBlank(before) && (IsAllBlank(after) || after == u'}')) {
        // Between blanks, only the "{" tells the cases apart: blanks straight after it are the
        // place of a tag name, any others the place of an attribute.
        int k = caret - 1;
        while (k >= 1 && IsAllBlank(CharAt(text, k)))
            --k;
        if (CharAt(text, k) == u'{') {
            wordPos = k + 1;
            token = ed.TokenAtPlace(wordPos);
        } else {
            Kind += 2; // among the attributes
        }
    }
    // The word reaches to its end right of the caret, not just to the caret, and may be empty.
    auto describeWord = [&](int From) {
        WordStart = From;
        Word = SmartyNameRunAt(text, From);
        WordLength = int(Word.size());
    };

    // A value after "=" (the shipped scheme styles the "=" as any symbol).
    {
        // This test comes first and computes Kind from start, because a caret between blanks after
        // "=" has already been counted as among the attributes. One "$" is stepped over, so in
        // "file=$x" the word is "x".
        int s = wordPos;
        while (IsNameChar(CharAt(text, s - 1)))
            --s;
        int b = s - 1;
        if (CharAt(text, b) == u'$')
            --b;
        while (b >= 1 && IsAllBlank(CharAt(text, b)))
            --b;
        if (CharAt(text, b) == u'=' && ed.TokenOf(b, true) == SmartySymbolToken) {
            Kind = start + (sckAttributeValues - sckTagNames);
            describeWord(s);
            int attribute = 0;
            TagNameBack(ed, s, TagName, attribute);
            return !TagName.isEmpty();
        }
    }

    // A tag name: the shipped scheme styles the names it knows "tsmresword1" and others as
    // "tsmident".
    const bool afterOpen = CharAt(text, wordPos - 1) == u'{';
    const bool afterClose = CharAt(text, wordPos - 1) == u'/' && CharAt(text, wordPos - 2) == u'{';
    const QChar at = CharAt(text, wordPos);
    // An unchanged Kind is required, so a place already judged to be among the attributes cannot
    // become a tag name.
    const bool nameContext =
        Kind == start &&
        (token == QLatin1String("tsmresword1") || (token == SmartySymbolToken && afterClose) ||
         (token == SmartyTemplateToken && afterOpen) ||
         (token == SmartySymbolToken && (IsAllBlank(at) || at == u'}')) ||
         (token == QLatin1String("tsmident") && (afterOpen || afterClose)));
    // TagName stays empty in this case; the name being typed is in Word.
    if (nameContext) {
        if (at == u'/' || afterClose)
            ++Kind;
        describeWord(wordPos);
        return true;
    }

    // An attribute name or a modifier.
    if (Kind == start + 2 || token == QLatin1String("tsmresword2") ||
        token == QLatin1String("tsmresword4") || token == QLatin1String("tsmident")) {
        if (Kind == start)
            Kind += 2;
        int s = wordPos;
        while (IsNameChar(CharAt(text, s - 1)))
            --s;
        describeWord(s);
        // A modifier needs no enclosing tag name, as in "{$x|upper}", so this returns before
        // TagNameBack is asked. The "|" must touch the word.
        if (CharAt(text, s - 1) == u'|') {
            Kind = start + (sckModifiers - sckTagNames);
            return true;
        }
        int attribute = 0;
        TagNameBack(ed, s + WordLength, TagName, attribute);
        return !TagName.isEmpty();
    }
    return false;
}

// Succeeds on either of two findings: a tag together with one of its attributes, or a non-empty
// modifier name. Blanks between "|" and the modifier are skipped.
bool ModifierContextAt(const TEditorText& ed, QString& TagName, QString& AttributeName,
                       int& AttributePos, QString& Modifier) {
    TagName.clear();
    AttributeName.clear();
    Modifier.clear();
    const QString& text = ed.Text();
    const int caret = ed.CaretPos();
    TagNameBack(ed, caret, TagName, AttributePos);
    if (AttributePos > 0)
        AttributeName = SmartyNameRunAt(text, AttributePos);
    int s = caret;
    while (IsNameChar(CharAt(text, s - 1)))
        --s;
    int b = s - 1;
    while (b >= 1 && IsAllBlank(CharAt(text, b)))
        --b;
    if (CharAt(text, b) == u'|')
        Modifier = SmartyNameRunAt(text, s);
    return (!TagName.isEmpty() && !AttributeName.isEmpty()) || !Modifier.isEmpty();
}

// Splits the text before the caret into object, operator run and word, all by character sets and
// without style tokens. An empty text or a caret beyond the line end has no word, so the
// unfiltered library items are offered there, with LineOffset telling how far beyond the caret is.
bool SourceTextItemsAt(const TEditorText& ed, int DocType, TDefaultACItems& Items, int& LineOffset,
                       int& WordLength, int& WordStart, QString& Word) {
    Items.clear();
    Word.clear();
    WordStart = 0;
    WordLength = 0;
    LineOffset = 0;
    const QString& text = ed.Text();
    const int caret = ed.CaretPos();
    TPArrJsItems js;
    TPhpItems php;
    if (text.isEmpty() || ed.CaretBeyondLineEnd() > 0) {
        WordStart = caret;
        LineOffset = ed.CaretBeyondLineEnd();
        GetLibraryItems(QString(), TDocTypeSet{DocType}, Items, js, php);
        return true;
    }
    // Brackets belong to words, so "a[0].b" has the object "a[0]"; "$" does not, so it ends an
    // object on the left.
    static const TTextCharSet wordChars =
        TTextCharSet("_[]").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    static const TTextCharSet operators("()*+,-./:;>?{}");
    const int p = std::min(caret, int(text.size()) + 1);
    int s = p;
    while (s > 1 && wordChars.Contains(CharAt(text, s - 1)))
        --s;
    QString object, operatorRun;
    int objectStart = 0;
    // For "$obj->foo" with the caret at the end, s is 7, o stops at 4 and b at 1: the run is "->",
    // the object "obj" and objectStart 2. An operator with no word before it leaves object empty,
    // as if there were none.
    if (operators.Contains(CharAt(text, s - 1))) {
        int o = s - 1;
        while (o >= 1 && operators.Contains(CharAt(text, o)))
            --o;
        operatorRun = text.mid(o, s - 1 - o);
        int b = o;
        while (b >= 1 && wordChars.Contains(CharAt(text, b)))
            --b;
        object = text.mid(b, o - b);
        objectStart = b + 1;
    }
    int e = p;
    while (wordChars.Contains(CharAt(text, e)))
        ++e;
    WordStart = s;
    WordLength = e - s;
    Word = text.mid(s - 1, e - s).trimmed();
    GetLibraryItems(object, TDocTypeSet{DocType}, Items, js, php);
    DisposeJsItems(js);
    if (object.isEmpty())
        return true;
    // The words used after the same object elsewhere, as source text items in name order.
    static const TTextCharSet callChars("([{");
    QStringList words;
    // The run is passed as a set of characters, not as a sequence. It holds only ASCII operators,
    // so the Latin-1 conversion loses nothing.
    CollectMemberWords(ed, object, objectStart - 1, wordChars,
                       TTextCharSet(operatorRun.toLatin1().constData()), callChars, words,
                       QString());
    for (const QString& word : std::as_const(words)) {
        // A library item of the same name wins, as it carries more than the bare word.
        if (std::any_of(Items.begin(), Items.end(),
                        [&word](const TDefaultACItem& Item) { return Item.itName == word; }))
            continue;
        // The place is searched anew for each word because the insertion below invalidates
        // iterators. The comparison is case-sensitive.
        const auto at =
            std::find_if(Items.begin(), Items.end(), [&word](const TDefaultACItem& Item) {
                return QString::compare(Item.itName, word) > 0;
            });
        TDefaultACItem item;
        item.itName = word;
        item.itType = ditSourceTextItem;
        item.description = QStringLiteral("source text item");
        Items.insert(at, std::move(item));
    }
    return true;
}

} // namespace

void GetSmartyTagNameBack(const TEasyTextAccess& Editor, int Pos, QString& TagName,
                          int& AttributePos) {
    const TEditorText ed(Editor, InsightSpan(Editor));
    TagNameBack(ed, ed.ToWindow(Pos), TagName, AttributePos);
    // Zero and the negative values are marks, not positions, and must pass through unmapped.
    if (AttributePos > 0)
        AttributePos = ed.ToWhole(AttributePos);
}

bool GetSmartyCompletionContext(const TEasyTextAccess& Editor, QString& Word, int& Kind,
                                int& LineOffset, int& WordLength, int& WordStart,
                                QString& TagName) {
    const TEditorText ed(Editor, InsightSpan(Editor));
    const bool found = SmartyContextAt(ed, Word, Kind, LineOffset, WordLength, WordStart, TagName);
    // A WordStart of 0 means that no word was described.
    if (WordStart > 0)
        WordStart = ed.ToWhole(WordStart);
    return found;
}

bool GetSmartyModifierContext(const TEasyTextAccess& Editor, QString& TagName,
                              QString& AttributeName, int& AttributePos, QString& Modifier) {
    const TEditorText ed(Editor, InsightSpan(Editor));
    const bool found = ModifierContextAt(ed, TagName, AttributeName, AttributePos, Modifier);
    if (AttributePos > 0)
        AttributePos = ed.ToWhole(AttributePos);
    return found;
}

bool GetSourceTextItems(const TEasyTextAccess& Editor, int DocType, TDefaultACItems& Items,
                        int& LineOffset, int& WordLength, int& WordStart, QString& Word) {
    const TEditorText ed(Editor, InsightSpan(Editor));
    const bool found =
        SourceTextItemsAt(ed, DocType, Items, LineOffset, WordLength, WordStart, Word);
    if (WordStart > 0)
        WordStart = ed.ToWhole(WordStart);
    return found;
}
