#pragma once
// The working state of one JavaScript outline parse, shared by the scan (jsparser.cpp) and the
// statement rules (jsparserrules.cpp). Internal to the parser: include jsparser.h instead.
#include "language/callsignature.h"
#include "language/jsparser.h"
#include "language/textscan.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace JsParse {

// Character sets of the scan.
const TTextCharSet& WordChars();       // 0-9 A-Z _ a-z
const TTextCharSet& DelimiterChars();  // blanks, quotes and the punctuation around words
const TTextCharSet& NameChars();       // $ - 0-9 A-Z _ a-z
const TTextCharSet& DottedNameChars(); // name characters, "." and the "#" of private names
const TTextCharSet& BlankChars();      // tab, line feed, carriage return, blank

// The kinds of open constructs on the stack.
enum TConstruct : std::uint8_t {
    csContext = 0,       // the item whose members are being declared
    csDeclList = 1,      // a var, let or const list
    csFunction = 2,      // a function
    csBrace = 5,         // "{"
    csParen = 7,         // "("
    csObjectLiteral = 9, // an object literal
    csClass = 10,        // a class
    csNone = 255,        // (no construct: an answer, never stored)
};

// One entry of the construct stack. Besides the kind and the item, each entry carries what the
// rules ask about the stack below it, so no question walks the stack: however deep the nesting
// (a hundred thousand braces), every event costs the same.
struct TStackEntry {
    TConstruct Kind = csContext;
    int Node = -1;               // the item of a context entry
    std::vector<QString> Locals; // of a function or class: its local variables
    int Braces = 0;              // "{" entries from the bottom up to this one
    int TopConstruct = -1;       // the nearest entry at or below that is not a context
    int Context = -1;            // the nearest context entry at or below
    int FuncOrClass = -1;        // the nearest function or class at or below
    int Brace = -1;              // the nearest "{" at or below
    int ParenStop = -1;          // the nearest entry a ")" does not pass over
};

// An item made by this parse: where it hangs, and when it was made (list order).
struct TNode {
    TJsItem* Item = nullptr;
    int Parent = -1; // -1: the top level
    int Seq = 0;
};

struct TNameKey {
    int Owner = -1;
    QString Name;
    bool operator==(const TNameKey& Other) const {
        return Owner == Other.Owner && Name == Other.Name;
    }
};

struct TNameKeyHash {
    std::size_t operator()(const TNameKey& Key) const noexcept {
        return qHash(Key.Name) ^ (std::size_t(Key.Owner) * 0x9E3779B97F4A7C15ull);
    }
};

struct TAddOptions {
    bool WithContext = false;       // push a context entry for the new item
    bool ExistingAsContext = false; // and for an item found already there
    bool AllowReserved = false;     // a reserved word may be the first part
    bool Declares = false;          // a declaration: look only in its own scope
};

inline constexpr std::size_t MaxTopLevelItems = 600;
inline constexpr std::size_t MaxChildItems = 300;

class TParser {
public:
    TParser(const QString& Source, bool IsHtml, bool InferTypes, const QString& FileName,
            const TJsScanHooks& Hooks, TPArrJsItems& Items);
    void Run(int& CaretPos);

private:
    // The scan (jsparser.cpp).
    void HtmlScan();
    void ScriptScan();
    int NextToken(int Pos) const;
    int SkipWord(int Pos) const;
    bool LowerAt(int Pos, QStringView What) const;
    bool IsDelimiterAt(int Pos) const;

    // The construct stack.
    void Push(TConstruct Kind, int Node = -1);
    void CutStack(int NewSize);
    void SyncCommaToken();
    int TopConstruct() const;
    TConstruct TopConstructKind() const;
    int InnermostFuncOrClass() const;
    bool InClassBody() const;
    bool AtClassBodyLevel() const;
    void EventSemicolon();
    void EventComma();
    void EventCloseBrace();
    void EventCloseParen();
    void ExtendLength(int Node, int Pos);
    void ExtendOpenContexts(int Pos);

    // Items.
    void ResetItem();
    TJsItem* AddItem(const TAddOptions& Options);
    bool ScopeParent(TJsItemType Kind, int& Parent) const;
    TJsItemType VariableKind(const QString& Name, bool Declaration) const;
    TJsItem* NodeItem(int Node) const;
    TPArrJsItems& ChildList(int Node);
    int NewNode(TJsItem* Item, int Parent);
    void IndexNode(int Node);
    void UnindexNode(int Node);
    int FindInList(int Owner, const QString& Name, TJsItemType Kind, bool Below) const;
    void TakeOverChildren(int From, int To);
    void MarkRemoved(int Node);

    // The statement rules (jsparserrules.cpp).
    void FunctionRule(int WordStart, int NameFrom, int LookBackFrom);
    void ClassRule(int WordStart);
    void ImportRule(int WordStart);
    void DeclarationRule(int From, bool IsConst, bool AtComma);
    bool AssignmentRule(int EqualPos);
    void ValueRule(int From);
    int CallRule();
    void JsxRule(int LessPos);
    void FieldRule(int SemicolonPos);
    int MethodHeadEnd(int OpenParen) const;
    bool ArrowParams(int From, QString& Params) const;
    void RegexRule();
    QString ValueType(int From) const;
    QString LookBackTarget(int WordStart, bool AllowColon, bool& Method, int& TargetStart) const;

    // Stepping over text.
    void SkipBlanks(int& Pos) const;
    void SkipBlanksAndComments(int& Pos) const;
    void SkipLine(int& Pos) const;
    void SkipBlockComment(int& Pos) const;
    void SkipHtmlComment(int& Pos) const;
    bool SkipQuoted(int& Pos, QChar Quote) const;
    void SkipQuotedEscaped(int& Pos, QChar Quote) const;
    void SkipTemplateText();
    QString ReadCallArguments(int& Pos, bool& Closed) const;

    const QString& FSrc;
    QString FLower;
    const int FN;
    const bool FIsHtml;
    const bool FInferTypes;
    const QString FFileName;
    const TJsScanHooks& FHooks;
    TPArrJsItems* FItems;

    int FPos = 1;
    int FScriptStart = 1; // where the script element being read begins
    int FCodeLevel = 0;
    int FCaretPos = 0;
    bool FCaretDone = false;
    bool FCommaToken = false;
    bool FInObjectLiteral = false;
    int FFunctionStart = 0;
    TJsItem FItem;
    std::vector<TStackEntry> FStack;
    // Open "${" substitutions of template literals, innermost last: the "{" opened inside each.
    std::vector<int> FTemplates;

    std::vector<TNode> FNodes;
    std::unordered_map<const TJsItem*, int> FNodeOf;
    std::unordered_map<TNameKey, std::vector<int>, TNameKeyHash> FByParent;
    std::unordered_map<TNameKey, std::vector<int>, TNameKeyHash> FByGrandParent;
    int FNextSeq = 0;
    TPArrJsItems FRemoved; // replaced references, freed with the parser
};

} // namespace JsParse
