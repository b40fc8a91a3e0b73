#pragma once
// Stepping over what the markup of a PHP or ASP site holds around its server code: code islands
// ("<?" ... "?>", "<%" ... "%>"), quoted texts, comments, tags, attribute values and argument
// lists. The HTML item reader and the JavaScript reader share them so that the quotes, comments
// and heredocs inside an island never confuse either of them.
//
// Every step takes the text and a 1-based position (in/out) and moves the position past what it
// steps over; none reads past the end of the text, where the position ends one past the last
// character. A line break is LF, CR LF or CR alike.
//
// Also the sorting and de-duplication of JavaScript item lists the readers share.
#include <QString>

#include <algorithm>
#include <utility>

// Moves Pos (at the "<" of "<?" or "<%") past the island's closing "?>" or "%>", Marker being
// "?" or "%". Strings, "/* */" and "//" comments and heredocs inside are passed over as PHP
// reads them; the island also ends at the end of the text.
void SkipCodeIsland(const QString& Text, int& Pos, QChar Marker);

// Moves Pos (at the opening quote) past the closing Quote, stepping over code islands inside.
// With StopAtLineBreak an empty line ends an unterminated text: the result is then false and
// Pos stays on the line break before the empty line. The end of the text ends with true.
bool SkipQuoted(const QString& Text, int& Pos, QChar Quote, bool StopAtLineBreak);
// As SkipQuoted without the line-break stop, a quote after an odd run of backslashes being part
// of the text.
bool SkipQuotedEscaped(const QString& Text, int& Pos, QChar Quote);

// The constructs SkipMarkupConstruct steps over.
enum TMarkupConstructKind {
    mckLineComment = 1,  // "//" to the end of the line, and the line breaks after it
    mckBlockComment = 2, // "/*" past the next "*/"
    mckHtmlComment = 3,  // "<!--" past the next "-->", code islands inside passed over
};
// Moves Pos past the construct of Kind that starts there; any other Kind moves one on.
void SkipMarkupConstruct(const QString& Text, int& Pos, int Kind);

// Moves Pos (inside a tag) past the tag's closing ">", passing over quoted values (an empty
// line ends an unterminated one) and code islands.
void SkipTag(const QString& Text, int& Pos);

// Reads one attribute value from Pos (after "="), quoted or not, code islands included.
// ValueStart is its first character (after an opening quote); Value is trimmed, without the
// closing quote. Pos ends after the closing quote, or on the blank or ">" that ends a bare value.
void ReadAttributeValue(const QString& Text, int& Pos, int& ValueStart, QString& Value);

// Reads an argument list from Pos (at "(") up to the first ")" (parentheses inside are not
// counted). Arguments is the list's text, trimmed, or with SplitAtCommas its arguments each
// trimmed and joined by ", "; quoted texts and code islands inside are passed over. Closed
// tells whether a ")" ended it; Pos ends one past it, or at the end of the text.
void ReadCallArguments(const QString& Text, int& Pos, bool SplitAtCommas, QString& Arguments,
                       bool& Closed);

// The order of SortJsItemsByName: below zero when A comes first. Names compare without regard
// to case, and names equal that way by descending code units ("a" before "A").
int CompareJsItemNames(const QString& A, const QString& B);

// Sorts Items[Low..High] by their items' Name (CompareJsItemNames); items of the very same name
// keep their order. Items is any list of pointers to item records, plain or owning; a range of
// fewer than two entries, or one reaching outside the list, is left alone.
template <class TList> void SortJsItemsByName(TList& Items, int Low, int High) {
    if (Low < 0 || High >= int(Items.size()) || High - Low < 1)
        return;
    std::stable_sort(
        Items.begin() + Low, Items.begin() + High + 1,
        [](const auto& A, const auto& B) { return CompareJsItemNames(A->Name, B->Name) < 0; });
}

// Walks a list sorted by name and keeps an entry when it is the first, or when its Name or its
// Text differs (case-sensitively) from the last entry kept. A dropped entry is handed to
// Dispose, unless it is the very same record as the kept one (a list may hold one pointer
// twice); empty entries are dropped. Items becomes the kept entries, in order.
template <class TList, class TDispose>
void RemoveDuplicateJsItems(TList& Items, TDispose&& Dispose) {
    TList kept;
    for (auto& item : Items) {
        if (!item)
            continue;
        if (!kept.empty()) {
            const auto& last = kept.back();
            if (item->Name == last->Name && item->Text == last->Text) {
                if (&*item != &*last)
                    Dispose(item);
                continue;
            }
        }
        kept.push_back(std::move(item));
    }
    Items = std::move(kept);
}

// The same, each dropped record freed with its children by the item tree's DisposeJsItem.
template <class TList> void RemoveDuplicateJsItems(TList& Items) {
    RemoveDuplicateJsItems(Items, [](auto& Item) { DisposeJsItem(Item); });
}
