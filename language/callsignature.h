#pragma once
// Which call encloses the caret, read from the text alone: the called name, what it is called
// on (a JavaScript object, a PHP variable or class chain, a Ruby receiver), the index of the
// argument at the caret and the name of a PHP named argument there. The parameter hints of the
// document window and the plug-in script API work from this record; the PHP completion context
// shares the backward reader of member chains. Positions are 1-based, 0 meaning none.
#include <QString>

// The call around the caret.
struct TFunctionData {
    QString Name;         // the called function or method
    QString ObjName;      // JS: the object before the dot; PHP: the variable or property the
                          // chain starts from (no "$"); Ruby: the receiver, else Name itself
    QString ObjClass;     // PHP: the class written before "::"
    QString ObjSignature; // PHP: the member chain before the name, as "$a->b()->" or "Foo::"
    QString NamedParam;   // the argument name when the argument at the caret is "name: value"
    int Param = 0;        // index of the argument at the caret, from 0
    int Start = 0;        // position of the first character of Name

    void Clear() { *this = TFunctionData(); }
};

// True when a call with a non-empty name encloses the caret; Data is cleared first and filled
// only then. CaretPos is the position of the last character before the caret (the caret's
// 0-based offset): the scan looks at it and at what precedes it, so a bracket typed just
// before the caret counts and one after it does not. InString tells that the caret stands
// inside a string literal. Lang is "JS", "PHP" or "RUBY"; any other value reads plain calls
// without the object rules. Strings, "/* */" comments and nested brackets are passed over;
// a ";" ends the search (no hint across statements).
bool GetFunctionCallData(const QString& Text, int CaretPos, bool InString, TFunctionData& Data,
                         const QString& Lang);

// Splits a hint text "name(params": when a "(" stands before the last character, Params is the
// text from the "(" to the end and Name what precedes it; otherwise Params is empty and Name
// the whole text.
void SplitCallText(const QString& Text, QString& Params, QString& Name);

// Reads the PHP member chain that ends just before Pos ("$a->b()->", "Foo::", "$this->",
// "Foo::$" for a static property), blanks between the links allowed. LowerText is the
// lower-cased copy of Text. Chain is the chain as written without blanks; VarName the variable
// or property the chain starts from (without "$"); ClassName the class before a "::"; IsThis
// whether "$this" is the link just before Pos; ChainStart the position of the chain's first
// character (-1 when there is no chain). "?->" counts as "->".
void ResolveMemberChainBack(const QString& Text, const QString& LowerText, int Pos, QString& Chain,
                            bool& IsThis, QString& VarName, QString& ClassName, int& ChainStart);

// With Pos on a ")", moves Pos back over the parenthesised group it closes, to the position
// before the matching "(". Strings and "/* */" comments inside are passed over; a ";" or the
// start of the text ends the walk where it stands.
void SkipBalancedBack(const QString& Text, int& Pos);
