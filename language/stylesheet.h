#pragma once
// CSS style sheets read without validating them: the rules of a sheet (or of the <style>
// elements of a page) with their declarations and custom properties, the custom properties
// grouped by name, and a selector split into its compounds. The Code Explorer, the CSS rule
// commands, the vendor-prefix tool and the code index's CSS items rest on these.
// Positions are 1-based indexes of UTF-16 code units into the parsed text; 0 means none.
// Everything here is a pure function of its arguments: the code-index scanner thread and the
// user-interface thread parse at the same time.
#include <QString>
#include <QStringList>

#include <vector>

// One declaration of a rule.
struct TCSSProperty {
    int PropertyNameStart = 0;
    int PropertyNameEnd = 0;              // just after the name
    int PropertyValueStart = 0;           // after the colon, its blanks and comments
    int PropertyValueEnd = 0;             // the ";" or "}" that ends the value (exclusive end)
    int PropertyValueAndSeparatorEnd = 0; // past the ";" when the value ends with one
    QString ColumnSeparator; // from the name's end through the colon and the blanks after it
    QString PropertyName;    // as written
    QString PropertyValue;   // trimmed
};
using TCSSProperties = std::vector<TCSSProperty>;

// A custom property defined in a rule, or used in one through "var(".
struct TCSSVariable {
    int VarStart = 0;
    int VarEnd = 0;  // just after the name
    QString VarName; // with its leading "--"
    bool IsRef = false;
};
using TCSSVariables = std::vector<TCSSVariable>;

// One rule of a style sheet.
struct TStyleSelector {
    // The selector, trimmed, blank runs made one blank; inside a grouping at-rule its header in
    // parentheses follows.
    QString Name;
    QString Media;      // the enclosing grouping at-rule's header; ":ref" in use-only groups
    int SType = 0;      // 2 when Name holds "#", else 1 when it holds ".", else 0
    int BlankStart = 0; // where the blanks and comments before the selector begin
    int Start = 0;      // the selector's first character
    int StyleStart = 0; // the rule's "{"
    int StyleEnd = 0;   // the rule's "}"
    QString FileName;   // left to the callers that read sheets from files
    TCSSProperties Properties;
    TCSSVariables Variables;
    std::vector<TStyleSelector> SubStyles; // only in the groups of GroupCssVariables

    // The value of the first property named PName (any case), or empty.
    QString GetPropertyValue(const QString& PName) const;
    bool HasProperty(const QString& PName) const;
    bool HasPropertyAndValue(const QString& PName, const QString& PValue) const;
};
using TStyleSelectors = std::vector<TStyleSelector>;

// One compound of a selector.
struct TCSSSelectorPart {
    QString TagName;
    QStringList ClassNames;
    QString ID;
    QString Relation; // ">", "+", "~", or empty for a descendant blank
};
using TCSSSelectorParts = std::vector<TCSSSelectorPart>;

// A class, id or custom property of a style sheet, as the code index stores it.
enum TCSSItemType { citCSSClass = 0, citCSSId = 1, citCssVar = 2 };

struct TCSSItem {
    TCSSItemType ItemType = citCSSClass;
    QString ContextElement; // the element written before the class or id ("*" gives none)
    QString Name;           // without "." or "#"; a custom property with its "--"
    QString FilePath;       // empty for the document itself
    int Start = 0;
};
using TCSSItems = std::vector<TCSSItem>;

// The rules of a style sheet. With SplitGroups a rule whose selector is a comma list gives one
// entry per selector.
void ParseStyleSheet(const QString& Text, bool SplitGroups, TStyleSelectors& Selectors);
// The rules of every <style> element of a markup document: rule positions are document
// positions, the positions of properties and variables stay relative to the element's contents.
void ParseStyleBlocks(const QString& Text, bool SplitGroups, TStyleSelectors& Selectors);
// The innermost rule of Rules with StyleStart <= Offset < StyleEnd: Offset is the caret
// (0-based), so that this holds exactly when the caret lies between the braces; of a rule and
// the rules nested in it, the nested one the caret is in. Null when none holds the caret.
const TStyleSelector* RuleAtOffset(const TStyleSelectors& Rules, int Offset);
// One entry per custom-property name, at its definition (or its first use when it has none);
// WithUses adds every occurrence as a sub-entry.
void GroupCssVariables(const TStyleSelectors& Selectors, bool WithUses, TStyleSelectors& Groups);
// The compounds of one selector.
void ParseCssSelector(const QString& Selector, TCSSSelectorParts& Parts);
// On a "(" (a "["): Pos moves past the balanced group; a ";", "{" or "}" ends it early.
void SkipParenGroup(const QString& Text, int& Pos);
void SkipBracketGroup(const QString& Text, int& Pos);
