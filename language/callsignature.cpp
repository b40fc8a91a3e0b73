#include "language/callsignature.h"

#include "language/textscan.h"

#include <algorithm>

namespace {

const TTextCharSet& NameChars() {
    static const TTextCharSet Set =
        TTextCharSet("_").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    return Set;
}

const TTextCharSet& QualifiedNameChars() {
    static const TTextCharSet Set = TTextCharSet(NameChars()).Add("\\");
    return Set;
}

// Tab, line feed, carriage return and space.
const TTextCharSet& AllBlanks() {
    static const TTextCharSet Set("\t\n\r ");
    return Set;
}

// What stands between a call's name and its bracket, and before a named argument: no tabs.
const TTextCharSet& LineBlanks() {
    static const TTextCharSet Set("\n\r ");
    return Set;
}

bool IsLetter(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// Number of backslashes that end just before Pos.
int BackslashesBefore(const QString& Text, int Pos) {
    int n = 0;
    while (CharAt(Text, Pos - 1 - n) == u'\\')
        ++n;
    return n;
}

// From the closing quote at Pos back to the quote of the same kind that opens the string; Pos
// ends just before that quote, or at 0 when the string is left open back to the start. With
// OddEscapes a quote after an odd run of backslashes is escaped, else after any backslash.
void SkipStringBack(const QString& Text, int& Pos, bool OddEscapes) {
    const QChar quote = CharAt(Text, Pos);
    for (int i = Pos - 1; i >= 1; --i) {
        if (Text[i - 1] != quote)
            continue;
        const int escapes = BackslashesBefore(Text, i);
        if (OddEscapes ? escapes % 2 == 0 : escapes == 0) {
            Pos = i - 1;
            return;
        }
    }
    Pos = 0;
}

// With Pos on the "/" of a "*/", back to just before the "/*" that opens the comment (0 when
// the comment is open back to the start).
void SkipCommentBack(const QString& Text, int& Pos) {
    for (int i = Pos - 2; i >= 2; --i) {
        if (Text[i - 1] == u'*' && Text[i - 2] == u'/') {
            Pos = i - 2;
            return;
        }
    }
    Pos = 0;
}

// The argument name of "name: value" starting at From, after line blanks; empty when the
// argument is not written so. A "::" is a static access, not a name.
QString ReadNamedArgument(const QString& Text, int From, const TTextCharSet& NameSet) {
    int p = From;
    TakeCharsInSet(Text, LineBlanks(), p);
    if (!IsLetter(CharAt(Text, p)))
        return QString();
    const QString name = TakeCharsInSet(Text, NameSet, p);
    TakeCharsInSet(Text, LineBlanks(), p);
    if (CharAt(Text, p) != u':' || CharAt(Text, p + 1) == u':')
        return QString();
    return name;
}

// Whether the two characters ending at Pos are Op.
bool EndsWith(const QString& Text, int Pos, const char* Op) {
    return CharAt(Text, Pos - 1) == QLatin1Char(Op[0]) && CharAt(Text, Pos) == QLatin1Char(Op[1]);
}

// The member chain reader. Without LowerText "$this" is recognised in any letter case on Text
// itself, which spares the hint a lower-cased copy of the whole document.
void ReadMemberChainBack(const QString& Text, const QString* LowerText, int Pos, QString& Chain,
                         bool& IsThis, QString& VarName, QString& ClassName, int& ChainStart) {
    Chain.clear();
    VarName.clear();
    ClassName.clear();
    IsThis = false;
    ChainStart = -1;

    int p = std::min(Pos - 1, int(Text.size()));
    TakeCharsInSetBack(Text, AllBlanks(), p);
    bool firstLink = true;
    for (;;) {
        const bool arrow = EndsWith(Text, p, "->");
        const bool staticProp = EndsWith(Text, p, ":$") && CharAt(Text, p - 2) == u':';
        const bool isStatic = staticProp || EndsWith(Text, p, "::");
        if (!arrow && !isStatic)
            break;
        // Every link moves back over its operator at least, so the walk always ends.
        if (arrow) {
            p -= 2;
            if (CharAt(Text, p) == u'?')
                --p;
        } else {
            p -= staticProp ? 3 : 2;
        }
        TakeCharsInSetBack(Text, AllBlanks(), p);
        if (isStatic) {
            const QString name = TakeCharsInSetBack(Text, QualifiedNameChars(), p);
            if (CharAt(Text, p) == u'$') {
                --p;
                VarName = name;
                ClassName.clear();
            } else {
                ClassName = name;
                Chain = name + QLatin1String("::") + Chain;
            }
        } else {
            QString name = TakeCharsInSetBack(Text, QualifiedNameChars(), p);
            if (name.isEmpty() && CharAt(Text, p) == u')') {
                SkipBalancedBack(Text, p);
                name = TakeCharsInSetBack(Text, QualifiedNameChars(), p);
                Chain = name + QLatin1String("()->") + Chain;
            } else if (!name.isEmpty()) {
                const bool dollar = CharAt(Text, p) == u'$';
                if (dollar)
                    --p;
                Chain = (dollar ? QLatin1String("$") : QLatin1String()) + name +
                        QLatin1String("->") + Chain;
                const bool isThisLink =
                    dollar && name.size() == 4 &&
                    (LowerText ? TextSpan(*LowerText, p + 2, p + 5) == QLatin1String("this")
                               : name.compare(QLatin1String("this"), Qt::CaseInsensitive) == 0);
                if (!isThisLink)
                    VarName = name;
                else if (firstLink)
                    IsThis = true;
            }
        }
        firstLink = false;
        ChainStart = p + 1;
        TakeCharsInSetBack(Text, AllBlanks(), p);
    }
}

} // namespace

bool GetFunctionCallData(const QString& Text, int CaretPos, bool InString, TFunctionData& Data,
                         const QString& Lang) {
    Data.Clear();
    const bool js = Lang == QLatin1String("JS");
    const bool php = Lang == QLatin1String("PHP");
    const bool ruby = Lang == QLatin1String("RUBY");

    TTextCharSet nameSet = NameChars();
    if (php)
        nameSet.Add("\\");
    if (ruby)
        nameSet = TTextCharSet("!$_").AddRange('0', '9').AddRange('?', 'Z').AddRange('a', 'z');

    static const TTextCharSet quotes("\"'");
    static const TTextCharSet stops("\"'(),/;[]");

    int pos = std::min(CaretPos, int(Text.size()));
    if (pos < 1)
        return false;
    if (InString) {
        TakeUntilCharInSetBack(Text, quotes, pos);
        --pos;
    }

    int depth = 0;
    QString closers; // the closing brackets met, innermost last
    int count = 0;
    bool namedRead = false;
    while (pos >= 1) {
        TakeUntilCharInSetBack(Text, stops, pos);
        if (pos < 1)
            break;
        const QChar c = Text[pos - 1];
        if (c == u',') {
            if (depth == 0) {
                ++count;
                if (!namedRead) {
                    Data.NamedParam = ReadNamedArgument(Text, pos + 1, nameSet);
                    namedRead = true;
                }
            }
            --pos;
        } else if (c == u'"' || c == u'\'') {
            SkipStringBack(Text, pos, false);
        } else if (c == u')' || c == u']') {
            ++depth;
            closers += c;
            --pos;
        } else if (c == u'/') {
            if (CharBefore(Text, pos) == u'*')
                SkipCommentBack(Text, pos);
            else
                --pos;
        } else if (c == u';') {
            break;
        } else { // "(" or "["
            --pos;
            if (depth > 0) {
                const QChar partner = c == u'(' ? u')' : u']';
                if (closers.back() == partner) {
                    --depth;
                    closers.chop(1);
                }
                continue;
            }
            if (!namedRead)
                Data.NamedParam = ReadNamedArgument(Text, pos + 2, nameSet);
            TakeCharsInSetBack(Text, LineBlanks(), pos);
            Data.Name = TakeCharsInSetBack(Text, nameSet, pos);
            const int start = pos + 1;
            if (js) {
                if (CharAt(Text, pos) == u'.') {
                    int p = pos - 1;
                    if (CharAt(Text, p) == u']') {
                        int q = p - 1;
                        TakeCharsInSetBack(Text, NameChars(), q);
                        if (CharAt(Text, q) == u'[')
                            p = q - 1;
                    }
                    Data.ObjName = TakeCharsInSetBack(Text, NameChars(), p);
                } else if (pos >= 1 && !AllBlanks().Contains(Text[pos - 1])) {
                    // "x=foo(" or "(foo(": not a call the hint can place.
                    Data.Name.clear();
                }
            } else if (php) {
                int p = pos;
                TakeCharsInSetBack(Text, AllBlanks(), p);
                if (EndsWith(Text, p, "->") || EndsWith(Text, p, "::")) {
                    bool isThis = false;
                    int chainStart = -1;
                    ReadMemberChainBack(Text, nullptr, p + 1, Data.ObjSignature, isThis,
                                        Data.ObjName, Data.ObjClass, chainStart);
                }
            } else if (ruby) {
                int p = pos;
                TakeCharsInSetBack(Text, AllBlanks(), p);
                const QChar before = CharAt(Text, p);
                if (before == u'.' || before == u':') {
                    --p;
                    if (before == u':' && CharAt(Text, p) == u':')
                        --p;
                    Data.ObjName = TakeCharsInSetBack(Text, TTextCharSet(nameSet).Add(":"), p);
                } else if (Data.ObjName.isEmpty()) {
                    Data.ObjName = Data.Name;
                }
            }
            if (Data.Name.isEmpty())
                break;
            Data.Start = start;
            Data.Param = count;
            return true;
        }
    }
    Data.Clear();
    return false;
}

void SplitCallText(const QString& Text, QString& Params, QString& Name) {
    const qsizetype open = Text.indexOf(u'(');
    if (open >= 0 && open < Text.size() - 1) {
        Params = Text.mid(open);
        Name = Text.left(open);
    } else {
        Params.clear();
        Name = Text;
    }
}

void ResolveMemberChainBack(const QString& Text, const QString& LowerText, int Pos, QString& Chain,
                            bool& IsThis, QString& VarName, QString& ClassName, int& ChainStart) {
    ReadMemberChainBack(Text, &LowerText, Pos, Chain, IsThis, VarName, ClassName, ChainStart);
}

void SkipBalancedBack(const QString& Text, int& Pos) {
    static const TTextCharSet stops("\"'()/;");
    int depth = 0;
    Pos = std::min(Pos, int(Text.size()));
    while (Pos >= 1) {
        TakeUntilCharInSetBack(Text, stops, Pos);
        if (Pos < 1)
            break;
        const QChar c = Text[Pos - 1];
        if (c == u')') {
            ++depth;
            --Pos;
        } else if (c == u'(') {
            --depth;
            --Pos;
        } else if (c == u'/') {
            if (CharBefore(Text, Pos) == u'*')
                SkipCommentBack(Text, Pos);
            else
                --Pos;
            continue;
        } else if (c == u';') {
            break;
        } else {
            SkipStringBack(Text, Pos, true);
            continue;
        }
        if (depth <= 0)
            break;
    }
    Pos = std::max(Pos, 0);
}
