#pragma once
// What each language of the Code Explorer puts into its tree: the analysis of the document's
// text into the records of that language (the ReloadItems half) and the entries made from them
// (the Load half). The CSS, PHP, JavaScript and Markdown trees are built through the
// incremental builder; the HTML tree is made anew on every load.
//
// An entry's CustomData is the index of its record in the language's list here: the style
// rules and variables (CSSEntries), the PHP items followed by the variable occurrences shown
// (PHPItems, then PHPOccurrences), the copied script items (JSTreeItems), the HTML items and the
// Markdown headings. Offsets are 0-based; the analysers' 1-based positions are kept as they give
// them.
#include "language/htmlitems.h"
#include "language/jsitems.h"
#include "language/phpsource.h"
#include "language/stylesheet.h"

#include <QString>

#include <cstdint>
#include <vector>

class TExplorerTreeBuilder;
class TMirrorNode;

// The languages the explorer shows, by the code type the feature refresh reports.
enum TExplorerLang {
    elNone = 0,
    elHTML = 1,
    elCSS = 3,
    elJavaScript = 4,
    elPHP = 6,
    elRuby = 8,
    elMarkdown = 12,
};
// The key name of a language in the branch and scroll memories: "HTML", "CSS", "JS", "PHP",
// "Ruby", "Markdown"; empty for none.
QString ExplorerLangKey(int Lang);

// A Markdown heading: its text, the offset of its line (for a setext heading, of the text line
// above the underline) and its level (1 to 6).
struct TMdHeading {
    QString Text;
    int Start = 0;
    int Level = 1;
};
using TMdHeadings = std::vector<TMdHeading>;

// The headings of a Markdown text (lines ended by CR, LF or CR LF): ATX headings ("#" to
// "######"), setext headings (a plain text line underlined with "=" or "-"), none inside front
// matter or a fenced block.
void ParseMarkdownHeadings(const QString& Text, TMdHeadings& Headings);

// The rules of every <style> element of a markup text with every position, those of the
// declarations and custom properties too, as a document position.
void ParseStyleBlocksInDocument(const QString& Text, bool SplitGroups, TStyleSelectors& Selectors);

// What an entry of the CSS list is.
enum TCssEntryKind : std::uint8_t { cekRule, cekVariable, cekUse };

// The records of the last load of each language.
// What finding the function around an offset needs beside the PHP items, so that a caret move in
// a long file looks at a few items rather than every one before it: per item, the furthest start
// of a function and the furthest end of a named function among it and the items before it.
struct TPhpFunctionReach {
    std::vector<int> Start;
    std::vector<int> End;
    void Build(const TPhpItems& Items);
};

struct TExplorerItems {
    TMdHeadings MdItems;
    // The rules, then the variables, then each variable's uses when they are listed; the
    // variables' and uses' StyleStart already lowered by 1 (an offset just after the name).
    TStyleSelectors CSSEntries;
    std::vector<TCssEntryKind> CSSKinds; // one per entry of CSSEntries
    int CSSRuleCount = 0;                // the rules at the head of CSSEntries
    TPhpItems PHPItems;
    TPhpFunctionReach PHPReach; // of PHPItems
    TPhpItems PHPOccurrences;
    TPArrJsItems JSItems;     // the analysed tree, until its entries are made
    TPArrJsItems JSTreeItems; // copies (without children) of the items shown
    THtmlItems HtmlItems;
};

// Style sheets (3, 19, 20) whole, markup documents (1, 9, 10, 21, 22) by their style elements.
void CSSReloadItems(const QString& Text, int DocType, bool SeparateGroups, bool ListReferences,
                    TExplorerItems& Items);
// The rules and variables; with Categorize under "Elements", "Classes", "Identifiers" and
// "Variables". The entry of the rule holding Caret (an offset), or null.
TMirrorNode* LoadCSSTree(TExplorerTreeBuilder& Builder, const TExplorerItems& Items,
                         bool Categorize, int Caret);

// A PHP document (9) only; other types give no items.
void PHPReloadItems(const QString& Text, int DocType, bool ListVariables, bool GroupVariables,
                    TExplorerItems& Items);
// The six groups and the items under them and under their classes; variable occurrences below
// their variable when there is more than one.
void LoadPHPTree(TExplorerTreeBuilder& Builder, TExplorerItems& Items);
// The record an entry of the PHP tree stands for (an item or an occurrence), or null.
const TPhpItem* PhpRecordOf(const TExplorerItems& Items, int CustomData);

// Markup documents (1, 9, 10, 21, 22) by their script elements, scripts (4) whole.
void JSReloadItems(const QString& Text, int DocType, const QString& FileName,
                   TExplorerItems& Items);
// The entries of the analysed tree, which is freed; JSTreeItems gets their copies.
void LoadJSTree(TExplorerTreeBuilder& Builder, TExplorerItems& Items, bool Categorize,
                bool ListLocals);

// Twig (21) without the items that hold template delimiters; 1, 9, 10 and 22 in full.
void HTMLReloadItems(const QString& Text, int DocType, TExplorerItems& Items);
// The seven groups and the items, form fields under their form, into an empty Root.
void LoadHTMLTree(TMirrorNode* Root, const TExplorerItems& Items);

void MarkdownReloadItems(const QString& Text, TExplorerItems& Items);
// The headings nested by level; the entry of the heading the caret is in, or null.
TMirrorNode* LoadMarkdownTree(TExplorerTreeBuilder& Builder, const TExplorerItems& Items,
                              int Caret);

// Sorts a tree that is not shown yet, every level, in the explorer's order.
void SortMirrorTree(TMirrorNode* Root, bool Php);

// The function around APos (an offset) among the PHP items: the last named function whose range
// holds it, of the items before the first function that starts past it; -1 when none. Reach is the
// items' (the second form builds it).
int FindPhpFunctionAt(const TPhpItems& Items, const TPhpFunctionReach& Reach, int APos);
int FindPhpFunctionAt(const TPhpItems& Items, int APos);
// The innermost function, method or class around APos among the copied script items (their
// nesting followed through their CodeLevel); -1 when none.
int FindJsFunctionAt(const TPArrJsItems& Items, int APos);
