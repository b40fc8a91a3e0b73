/*
 * Checks a CSS text, or the contents of the style elements of an HTML text, against a definitions
 * file chosen by specification name, and collects messages with their positions. ValidateCss makes
 * one TCssRun per CSS text; its Run walks the lower-cased text and hands braces, colons and
 * semicolons to handlers that move one shared position and switch between three contexts: among
 * rules, among declarations, inside a value. A finished value goes to CheckDeclaration, which
 * takes it apart token by token. Parsed definitions are shared between runs under one lock. A
 * fatal fault throws and leaves a single result in place of those gathered so far.
 */
#include "tools/cssvalidator.h"

#include "foundation/datafiles.h"
#include "language/authoringdefs.h"
#include "language/cssgradients.h"
#include "language/cssreaders.h"
#include "language/cssstrings.h"
#include "language/markuptags.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <memory>

namespace cssvalidation {

// Reads by 1-based position, the counting used for all text positions here: in "ab" position 1 is
// "a", while 0 and 3 give the null character. The scanners look one character past the end, or
// before the start, and rely on that instead of testing bounds first.
QChar At(QStringView Text, int Pos) {
    return Pos >= 1 && Pos <= Text.size() ? Text[Pos - 1] : QChar(0);
}

bool IsDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}
bool IsLetter(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// "--" and at least one more name character: a custom property.
bool IsCustomPropertyName(const QString& Name) {
    if (Name.size() < 3 || !Name.startsWith(QStringLiteral("--")))
        return false;
    for (qsizetype i = 2; i < Name.size(); ++i) {
        const QChar c = Name[i];
        // Characters above 127 are accepted as they are, so a name with accented letters is still
        // a custom property.
        if (!(c == u'-' || c == u'_' || IsDigit(c) || IsLetter(c) || c.unicode() > 127))
            return false;
    }
    return true;
}

// Whether a value (comments blanked) calls var(), outside its strings.
bool UsesVariable(const QString& Value) {
    QChar quote;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        // Inside a string a backslash takes the next character with it, so an escaped quote does
        // not end the string and a "var(" after it is still read as string text.
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if ((c == u'v' || c == u'V') &&
                   Value.mid(i, 4).compare(u"var(", Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !(IsLetter(Value[i - 1]) || IsDigit(Value[i - 1]) ||
                                Value[i - 1] == u'-' || Value[i - 1] == u'_'))) {
            // The character before must not belong to a name: "myvar(" and "--var(" do not count,
            // while "calc(var(" does.
            return true;
        }
    }
    return false;
}

// ---- definitions, parsed once per file and kept

struct TCssDefinitions {
    // The data file these definitions were read from. Definitions compares this pointer with the
    // cached file of the moment to see whether they are still current; holding it also keeps the
    // file readable for PropertyTokens.
    std::shared_ptr<const TMemDataFile> File;
    QSet<QString> Properties; // upper case
    // From the lower-cased kind, such as the length kind in its angle brackets, to the unit list
    // as the file writes it, which is passed on to CheckCssNumber.
    QHash<QString, QString> Units;
    QStringList MediaTypes;
    QStringList MediaFeatures;
    // Filled by PropertyTokens on the first request for a property, so access needs
    // DefinitionsLock, unlike the other members, which do not change once Definitions has
    // returned.
    QHash<QString, std::shared_ptr<const QSet<QString>>> Tokens; // lower-case property
};

// Guards the cache map and the Tokens table of every definitions object. A QMutex is not recursive
// by default: a function holding it must not call Definitions or PropertyTokens, or it waits for
// itself.
QMutex DefinitionsLock;

QHash<QString, std::shared_ptr<TCssDefinitions>>& DefinitionsCache() {
    static QHash<QString, std::shared_ptr<TCssDefinitions>> cache;
    return cache;
}

// Gives the parsed form of a definitions file, parsing it on first use and again when
// CachedDataFile hands out another object for the name. A run that still holds the earlier
// definitions keeps them alive through its shared pointer, so replacing the cache entry does not
// disturb it.
std::shared_ptr<TCssDefinitions> Definitions(const QString& FileName) {
    std::shared_ptr<const TMemDataFile> file = CachedDataFile(FileName);
    QMutexLocker lock(&DefinitionsLock);
    // A reference to the map's own entry: a new name gets a null pointer here, and the assignment
    // below fills the cache directly. It may be used only while the lock is held.
    std::shared_ptr<TCssDefinitions>& defs = DefinitionsCache()[FileName];
    if (defs && defs->File == file)
        return defs;
    defs = std::make_shared<TCssDefinitions>();
    defs->File = file;
    QStringList lines;
    file->ReadSectionValues(QStringLiteral("%properties"), lines);
    for (const QString& line : lines)
        defs->Properties.insert(line.trimmed().toUpper());
    lines.clear();
    file->ReadSectionValues(QStringLiteral("%units"), lines);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" or with nothing before it give no entry.
        if (eq > 0)
            defs->Units.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    file->ReadSectionValues(QStringLiteral("%media-types"), defs->MediaTypes);
    file->ReadSectionValues(QStringLiteral("%media-features"), defs->MediaFeatures);
    // Lower case because CheckMediaQuery compares these names with the lower-cased prelude.
    for (QString& s : defs->MediaTypes)
        s = s.trimmed().toLower();
    for (QString& s : defs->MediaFeatures)
        s = s.trimmed().toLower();
    return defs;
}

// Tells an absent key from one with an empty value: the default handed to ReadString is a text no
// definition is expected to hold, so getting it back means the key is missing.
bool HasKey(const TMemDataFile& File, const QString& Section, const QString& Key) {
    static const QString missing = QStringLiteral("\x01missing");
    return File.ReadString(Section, Key, missing) != missing;
}

// Splits on "|" and appends what is new, ignoring case. Tokens in Expanded are refused as well,
// since they have already been replaced by their contents. An empty text still yields one empty
// token, which is what CheckDeclaration looks for to recognise a property without value tokens.
void AddDefinitionTokens(const QString& Text, QStringList& List, QSet<QString>& Seen,
                         const QSet<QString>& Expanded) {
    for (const QString& token : Text.split(u'|')) {
        const QString key = token.toLower();
        if (!Seen.contains(key) && !Expanded.contains(key)) {
            Seen.insert(key);
            List.append(token);
        }
    }
}

// Builds the flat set of lower-case tokens a property accepts: the alternatives of its "value"
// entry, for a mixed value also those of its "sub" entries, with every type named in the "%types"
// section replaced by its members. Kinds without an entry there, such as lengths or colors, stay
// in the set as markers that CheckValueToken tests for.
QSet<QString> ReadPropertyDefinition(const TMemDataFile& File, const QString& Name) {
    QStringList list;
    QSet<QString> seen;
    QSet<QString> expanded; // a type is expanded once: a type naming itself does not loop
    QString value = File.ReadString(Name, QStringLiteral("value"));
    const QString sub1 = QStringLiteral("sub1");
    const bool mixed = value.startsWith(QStringLiteral("<mixed>")) && HasKey(File, Name, sub1);
    // The marker and its "|" are 8 characters, so a value of the marker followed by "auto|none" is
    // left as "auto|none". This must come after the test for mixed, which needs the marker.
    const qsizetype at = value.indexOf(QStringLiteral("<mixed>|"));
    if (at >= 0)
        value.remove(at, 8);
    if (!mixed || !value.isEmpty())
        AddDefinitionTokens(value, list, seen, expanded);
    if (mixed)
        for (int n = 1;; ++n) {
            // The sub keys are read as sub1, sub2 and so on up to the first number that is
            // missing; a gap hides the entries behind it. The tokens are what follows the first
            // comma of an entry.
            const QString key = QStringLiteral("sub%1").arg(n);
            if (!HasKey(File, Name, key))
                break;
            const QString sub = File.ReadString(Name, key);
            const qsizetype comma = sub.indexOf(u',');
            if (comma >= 0 && comma + 1 < sub.size())
                AddDefinitionTokens(sub.mid(comma + 1), list, seen, expanded);
        }
    bool fontsAdded = false;
    for (int i = 0; i < list.size();) {
        const QString entry = list[i];
        // The font marker stays in the list, because CheckValueToken also uses it to allow a
        // generic family at the end. The installed families are appended beside it as plain
        // keywords.
        if (entry.compare(u"<font>", Qt::CaseInsensitive) == 0 && !fontsAdded) {
            fontsAdded = true;
            // QFontDatabase needs a QGuiApplication. In a program without one the families are
            // left out and the marker alone remains.
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                for (const QString& family : QFontDatabase::families())
                    AddDefinitionTokens(family, list, seen, expanded);
            ++i;
            continue;
        }
        const QString type =
            entry.startsWith(u'<') ? File.ReadString(QStringLiteral("%types"), entry) : QString();
        // The type is taken out and its members go to the end of the list, where this loop reaches
        // them later, so types within types are expanded too. The index stays put because removeAt
        // has moved the next entry into its place. With a type defined as itself plus "x", the
        // entry in expanded keeps the name out and just "x" is added.
        if (!type.isEmpty()) {
            list.removeAt(i);
            seen.remove(entry.toLower());
            expanded.insert(entry.toLower());
            AddDefinitionTokens(type, list, seen, expanded);
        } else {
            ++i;
        }
    }
    QSet<QString> result;
    for (const QString& token : list)
        result.insert(token.toLower());
    return result;
}

// Reads a property's tokens once per definitions object and keeps them under the lower-case name.
// The set is const and shared, so callers go on reading it after the lock is released, from any
// thread. A property the file does not have is cached in the same way.
std::shared_ptr<const QSet<QString>> PropertyTokens(TCssDefinitions& Defs, const QString& Name) {
    const QString key = Name.toLower();
    QMutexLocker lock(&DefinitionsLock);
    auto it = Defs.Tokens.constFind(key);
    if (it != Defs.Tokens.constEnd())
        return *it;
    auto tokens = std::make_shared<const QSet<QString>>(ReadPropertyDefinition(*Defs.File, key));
    Defs.Tokens.insert(key, tokens);
    return tokens;
}

// ---- message templates

struct TCssErrorTemplate {
    TMsgTYPE Type;
    // X and Y mark where AddMessage puts its arguments; "%1" in template 8 takes the name of the
    // specification.
    const char* Text;
};

// Callers name a template by its index as a bare number, so entries must keep their places and new
// ones belong at the end. AddMessage also lists by number the templates that have a Y.
const TCssErrorTemplate CssErrors[21] = {
    {msgError, "The number of open braces does not match the number of close braces"},
    {msgError, "The closing brace can not appear before opening brace"},
    {msgError, "Missing quatation mark. This is usually caused by failing to add a close quote "
               "to the end of a font-family declaration that contains an open quote"},
    {msgWarning, "Empty block for selector X"},
    {msgError, "Parsing error: too many semicolons found"},
    {msgError, "Character X should not appear before property name"},
    {msgError, "Parsing error in block X"},
    {msgError, "Invalid property name X"},
    {msgWarning, "%1 does not support property X"},
    {msgError, "Y is not a valid value for X"},
    {msgWarning, "Invalid value range for property X"},
    {msgWarning, "Selector X redeclared"},
    {msgWarning, "Value for X is empty"},
    {msgError, "Internal error. Fatal parsing error occured"},
    {msgWarning, "Property X is defined in Y more than once"},
    {msgWarning, "There might be parsing problems within property's X values. Character \"/\" "
                 "might be abused"},
    {msgWarning, "There might be parsing problems within property's X values. Character \",\" "
                 "might be abused"},
    {msgError, "The media rule X has media types that are not recognized or they are not "
               "specified at all"},
    {msgWarning, "There might be parsing problems within property's X values. Only integers can "
                 "be specified"},
    {msgWarning, "Missing or misspelled generic font family name in Y"},
    {msgWarning, "Value was not validated. Y - this Functional Notation is not supported by this "
                 "CSS Validator."},
};

// Puts an argument in double quotes unless it begins with a quote of its own, as a font name or a
// string value does.
QString QuoteMessageArg(const QString& Arg) {
    const QString t = Arg.trimmed();
    if (t.startsWith(u'"') || t.startsWith(u'\''))
        return Arg;
    return u'"' + Arg + u'"';
}

// Thrown by a fatal error: the run ends at once.
struct ECssFatal {};

// The families CheckFontFamilyTail accepts at the end of a font list.
const QStringList GenericFamilies = {QStringLiteral("serif"),     QStringLiteral("sans-serif"),
                                     QStringLiteral("cursive"),   QStringLiteral("fantasy"),
                                     QStringLiteral("monospace"), QStringLiteral("system-ui")};

// The kinds that are a number with a unit. Each doubles as a token in a property's set and as the
// key of its units in the definitions. Plain numbers are tried apart from these because they have
// no units.
const QStringList NumberKinds = {
    QStringLiteral("<length>"),    QStringLiteral("<percentage>"), QStringLiteral("<angle>"),
    QStringLiteral("<flex>"),      QStringLiteral("<frequency>"),  QStringLiteral("<time>"),
    QStringLiteral("<semitones>"), QStringLiteral("<decibel>"),    QStringLiteral("<resolution>")};

// Used by CheckMediaQuery when the definitions file lists no media types.
const QStringList MediaTypesFallback = {QStringLiteral("all"),        QStringLiteral("braille"),
                                        QStringLiteral("tty"),        QStringLiteral("embossed"),
                                        QStringLiteral("handheld"),   QStringLiteral("print"),
                                        QStringLiteral("projection"), QStringLiteral("screen"),
                                        QStringLiteral("speech"),     QStringLiteral("tv")};

// One run over one CSS text.
class TCssRun {
public:
    TCssRun(const QString& Text, const QString& Spec, const QString& DataDir)
        : FText(Text), FLower(Text.toLower()), FSpec(Spec.trimmed()) {
        // The specification name picks the file: "css3" would lead to "cssdefs/css3.ini" below
        // DataDir.
        FDefs = Definitions(DataDir + QStringLiteral("cssdefs/") + Spec + QStringLiteral(".ini"));
        FBlanks = CssValidatorBlanks.toString();
    }

    bool Run(TCSSVldtnRslts& Out, int Offset);

private:
    // The scan reads FLower, so keywords need no case handling; FText supplies the texts that are
    // shown or stored, in the spelling of the author of the sheet.
    const QString FText;
    const QString FLower;
    const QString FSpec;
    std::shared_ptr<TCssDefinitions> FDefs;
    // The characters counted as blank. CheckDeclaration adds "/" for the length of some values, so
    // IsBlank, SkipBlanks and the helpers given this string change their answer with it.
    QString FBlanks;
    // One result per block in the order the blocks were opened, closed ones included. FOpen refers
    // to entries by index, which stays valid while the list grows.
    TCSSVldtnRslts FStack;
    TCSSVldtnRslt FCurrent;
    // The entry of FStack that messages go to, -1 outside every block.
    int FCurrentIndex = -1;
    // Goes up and down with FOpen. Below zero it means a "}" too many, above zero at the end of
    // the text a "}" too few.
    int FBraces = 0;
    // The open blocks, innermost last: the index of each one's result on the stack and whether
    // it holds declarations (a style rule, "@font-face", a rule nested in one) or rules ("@media",
    // "@layer", "@container" at the top level). Nesting has no limit of its own.
    struct TOpenBlock {
        int Index;
        bool Declarations;
    };
    QList<TOpenBlock> FOpen;
    QSet<QString> FSelectors; // of every rule so far, lower case
    bool FFaceFamily = false; // checking the "font-family" descriptor of "@font-face"
    // 0 among rules, 1 among declarations, 2 inside the value of FPropertyName. Run uses it to
    // decide whether a colon matters, and the brace and semicolon handlers to decide what the text
    // before them was.
    int FContext = 0;
    // Where the pending text of each context begins. A handler cuts its text from here up to FPos,
    // so whoever finishes a piece must move the matching start past it, or the next selector or
    // name would begin with old text.
    int FPreludeStart = 1, FDeclStart = 1, FValueStart = 1;
    // Where the faults of brace count and surplus semicolons are reported, as the nearest brace
    // seen so far.
    int FLastBrace = 1;
    QString FPropertyName;
    // Whether any message was added in this run. A result exists for every block, even a faultless
    // one, so the number of results cannot tell.
    bool FMessageAdded = false;
    int FPos = 1;

    int Len() const { return int(FLower.size()); }
    bool IsBlank(QChar C) const { return FBlanks.contains(C); }
    int SkipBlanks(QStringView Text, int Pos) const {
        while (Pos <= Text.size() && IsBlank(At(Text, Pos)))
            ++Pos;
        return Pos;
    }
    // True for an empty text as well, which ends the token loop in CheckDeclaration.
    bool IsBlankText(QStringView Text) const {
        for (QChar c : Text)
            if (!IsBlank(c))
                return false;
        return true;
    }
    // The text from From up to, but not including, To; empty when To does not lie after From.
    QString Between(int From, int To) const { return FText.mid(From - 1, std::max(0, To - From)); }

    // The result of the current block, or FCurrent when there is none. The reference may point
    // into FStack, so it must not be kept across an append to it or across Fatal.
    TCSSVldtnRslt& Rule() {
        return FCurrentIndex >= 0 && FCurrentIndex < FStack.size() ? FStack[FCurrentIndex]
                                                                   : FCurrent;
    }

    // Fills a template and adds it to Result. With Replace the last message keeps its start and
    // type and gets the new text and length, which is how a run of invalid tokens becomes one
    // message.
    void AddMessage(TCSSVldtnRslt& Result, bool Replace, int Start, int Length, int Template,
                    const QString& X, const QString& Y = QString()) {
        // An "n" in the state closes a result for further messages, so one serious fault does not
        // bring a trail of others from the same block.
        if (Result.ProcessingState.contains(u'n'))
            return;
        QString text = QString::fromLatin1(CssErrors[Template].Text);
        if (Template == 8)
            text = text.arg(FSpec);
        qsizetype at = text.indexOf(u'X');
        if (at >= 0)
            text.replace(at, 1, QuoteMessageArg(X));
        at = text.indexOf(u'Y');
        // The Y is looked for in these four templates alone. In the others a capital Y could only
        // come from the argument just put in for X.
        if (at >= 0 && (Template == 9 || Template == 14 || Template == 19 || Template == 20))
            text.replace(at, 1, QuoteMessageArg(Y));
        // A selector or value may span lines; without the control characters the message stays on
        // one line.
        text.remove(u'\r').remove(u'\n').remove(u'\t').remove(QChar(0));
        if (Replace && !Result.Messages.isEmpty()) {
            Result.Messages.last().MsgToShow = text;
            Result.Messages.last().Length = Length;
        } else {
            TVldtnMsg msg;
            msg.Start = Start;
            msg.Length = Length;
            msg.MsgType = CssErrors[Template].Type;
            msg.MsgToShow = text;
            Result.Messages.append(msg);
        }
        FMessageAdded = true;
    }

    // Ends the run with one message: all results so far are dropped and a single one with this
    // fault remains. Run catches the exception.
    [[noreturn]] void Fatal(int Start, int Length, int Template, const QString& X = QString()) {
        FStack.clear();
        FCurrent.Start = Start;
        FCurrent.Length = Length;
        FCurrent.Messages.clear();
        // The state has to be empty before AddMessage, which would otherwise drop the message if
        // FCurrent were closed, and gets its "n" afterwards.
        FCurrent.ProcessingState.clear();
        AddMessage(FCurrent, false, Start, Length, Template, X);
        FCurrent.ProcessingState = QStringLiteral("n");
        FStack.append(FCurrent);
        FCurrentIndex = 0;
        throw ECssFatal();
    }

    // Moves Pos past the string that begins there; a string without its closing quote is fatal.
    // DocPos is the document position of the first character of Text, so with DocPos 20 and the
    // quote at 4 the fault is placed at 23.
    void SkipString(QStringView Text, int& Pos, int DocPos) {
        const int open = Pos;
        if (!SkipCssString(Text, Pos, At(Text, Pos)))
            Fatal(DocPos + open - 1, 1, 2);
    }

    int FindOpenBlock() const { return FOpen.isEmpty() ? -1 : FOpen.last().Index; }
    bool InDeclarations() const { return !FOpen.isEmpty() && FOpen.last().Declarations; }
    bool BlankOrCommentsBetween(int From, int To) const;

    void OpenBrace();
    void CloseBrace();
    void Colon();
    void Semicolon();
    void SkipToDeclarationEnd();
    bool SkipBalanced(bool AtSemicolon);
    void SkipBlock();
    void CheckMediaQuery(const QString& Prelude, int BraceEnd);
    void CheckDeclaration(const QString& Name, const QString& Value, int ValueStart);
    void CheckValueToken(int Index, bool& PreviousInvalid, int Start, const QString& Name,
                         QStringView& Rest, const QString& Value, int ValueStart,
                         const QSet<QString>& Tokens);
    bool CheckKeyword(QStringView Text, int& EndPos, const QSet<QString>& Tokens, int DocPos);
    bool CheckFontFamilyTail(QStringView Text, int& EndPos);
    bool CheckContentCounter(QStringView Text, int& EndPos, int DocPos);
    bool CheckClipRect(QStringView Text, int& EndPos, bool& Closed);
    QString Units(const QString& Kind) const { return FDefs->Units.value(Kind); }
};

// Recognises at the start of Text a listed function, a listed or general keyword, or a closing
// "!important". EndPos becomes the position after what was read. For a function it moves even when
// the name is not listed, so callers pass a copy and take it over on success.
bool TCssRun::CheckKeyword(QStringView Text, int& EndPos, const QSet<QString>& Tokens, int DocPos) {
    // A function when a "(" comes before any space; looking no further than the first word
    // keeps a value of many words linear.
    qsizetype paren = 0;
    while (paren < Text.size() && Text[paren] != u'(' && Text[paren] != u' ')
        ++paren;
    if (paren < Text.size() && Text[paren] == u'(') {
        // Functions are looked up with empty parentheses: "attr(x) y" asks for "attr()". Here
        // paren is 4, so the scan starts at 6, the first character of the arguments, and stops at
        // 8, just after the closing one. Strings are passed whole, since a parenthesis in one does
        // not count.
        const QString name = Text.left(paren + 1).toString() + u')';
        int p = int(paren) + 2;
        int depth = 1;
        while (p <= Text.size() && depth > 0) {
            const QChar c = At(Text, p);
            if (c == u'"' || c == u'\'') {
                SkipString(Text, p, DocPos);
                continue;
            }
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            ++p;
        }
        if (At(Text, p) == u')')
            ++p;
        EndPos = p;
        return Tokens.contains(name);
    }
    int e = 1;
    while (e <= Text.size() && !IsBlank(At(Text, e)) && At(Text, e) != u',' && At(Text, e) != u';')
        ++e;
    const QString word = Text.left(e - 1).trimmed().toString();
    if (!word.isEmpty() &&
        (Tokens.contains(word) || word == u"inherit" || word == u"initial" || word == u"unset")) {
        EndPos = std::max(EndPos, e);
        return true;
    }
    if (At(Text, 1) != u'!')
        return false;
    // Blanks may stand between "!" and the word. The form is accepted at the end of the value or
    // before a ";", not in the middle of a value.
    int p = SkipBlanks(Text, 2);
    int w = p;
    while (w <= Text.size() && !IsBlank(At(Text, w)) && At(Text, w) != u',' && At(Text, w) != u';')
        ++w;
    if (Text.mid(p - 1, w - p) != u"important")
        return false;
    p = SkipBlanks(Text, w);
    if (At(Text, p) == u';' || p >= Text.size()) {
        EndPos = std::max(EndPos, p);
        return true;
    }
    return false;
}

// Accepts a font list by its last entry: everything up to the last comma is taken unchecked if a
// generic family follows. With "myfont, serif" the part after the comma is " serif" and the whole
// list is consumed in one step, so a family that is not installed does not count as a fault.
bool TCssRun::CheckFontFamilyTail(QStringView Text, int& EndPos) {
    const qsizetype comma = Text.lastIndexOf(u',');
    const int dropped = int(comma + 1);
    const QStringView rest = Text.mid(dropped);
    if (rest.isEmpty())
        return false;
    int p = SkipBlanks(rest, 1);
    QChar terminator = u' ';
    if (At(rest, p) == u'"' || At(rest, p) == u'\'') {
        terminator = At(rest, p);
        ++p;
    }
    QString joined;
    bool matched = false;
    while (p <= rest.size()) {
        int w = p;
        while (w <= rest.size() && !IsBlank(At(rest, w)) && At(rest, w) != terminator)
            ++w;
        if (w > p) {
            if (!joined.isEmpty())
                joined += u' ';
            // The words of a quoted name are joined with single blanks and compared again after
            // each word, so the match holds for the name as read so far, not for one word of it.
            joined += rest.mid(p - 1, w - p);
            matched = GenericFamilies.contains(joined, Qt::CaseInsensitive);
        }
        p = w;
        if (At(rest, p) == terminator || p > rest.size())
            break;
        p = SkipBlanks(rest, p);
    }
    // The position after the match plus one, to get past a closing quote or the blank that
    // follows. It may lie beyond the end of the text, which the caller's mid turns into an empty
    // rest.
    if (matched)
        EndPos = std::max(EndPos, dropped + p + 1);
    return matched;
}

// Reads "counter(name)" and "counters(name, string)", each with an optional list style at the end.
// In "counter(item, disc)" the name ends at the comma at 13, the style runs from 15 to 18, the
// parenthesis is at 19 and EndPos becomes 20. EndPos is left alone on failure.
bool TCssRun::CheckContentCounter(QStringView Text, int& EndPos, int DocPos) {
    const std::shared_ptr<const QSet<QString>> styles =
        PropertyTokens(*FDefs, QStringLiteral("list-style"));
    int p = SkipBlanks(Text, 1);
    const QStringView at = Text.mid(p - 1);
    bool plural = false;
    if (at.startsWith(u"counters("))
        plural = true, p += 9;
    else if (at.startsWith(u"counter("))
        p += 8;
    else
        return false;
    p = SkipBlanks(Text, p);
    int n = p;
    while (n <= Text.size() && !IsBlank(At(Text, n)) && At(Text, n) != u'"' &&
           At(Text, n) != u'\'' && At(Text, n) != u')' && At(Text, n) != u',')
        ++n;
    if (!IsCssIdentifier(Text.mid(p - 1, n - p).toString(), false))
        return false;
    p = SkipBlanks(Text, n);
    // Reads one list style from q and leaves q on the closing parenthesis; anything else after the
    // style makes it fail.
    auto style = [&](int& q) {
        q = SkipBlanks(Text, q);
        int w = q;
        while (w <= Text.size() && !IsBlank(At(Text, w)) && At(Text, w) != u')')
            ++w;
        int end = 0;
        if (!CheckKeyword(Text.mid(q - 1, w - q), end, *styles, DocPos + q - 1))
            return false;
        q = SkipBlanks(Text, w);
        return At(Text, q) == u')';
    };
    // The plural form must have its separator string; the singular one goes straight to the
    // optional style.
    if (plural) {
        if (At(Text, p) != u',')
            return false;
        p = SkipBlanks(Text, p + 1);
        if (At(Text, p) != u'"' && At(Text, p) != u'\'')
            return false;
        SkipString(Text, p, DocPos);
        p = SkipBlanks(Text, p);
        if (At(Text, p) == u',') {
            ++p;
            if (!style(p))
                return false;
        } else if (At(Text, p) != u')') {
            return false;
        }
    } else if (At(Text, p) == u',') {
        ++p;
        if (!style(p))
            return false;
    } else if (At(Text, p) != u')') {
        return false;
    }
    EndPos = std::max(EndPos, p + 1);
    return true;
}

// True says the text is a "rect(" and has been dealt with, not that it is right: that is what
// Closed tells. On a malformed one EndPos goes back to its value on entry and the caller reports
// the rest of the value.
bool TCssRun::CheckClipRect(QStringView Text, int& EndPos, bool& Closed) {
    Closed = false;
    if (!Text.startsWith(u"rect("))
        return false;
    const int entry = EndPos;
    const QString units = Units(QStringLiteral("<length>"));
    QString commas = Text.toString();
    commas.replace(u',', u';');
    int p = 6;
    // Four values, each "auto" or a length. After one of the first three, "auto" needs a comma,
    // while a length may be followed by a comma or a blank.
    for (int v = 0; v < 4; ++v) {
        p = SkipBlanks(Text, p);
        if (Text.mid(p - 1).startsWith(u"auto")) {
            p = SkipBlanks(Text, p + 4);
            if (v < 3) {
                if (At(Text, p) != u',') {
                    EndPos = entry;
                    return true;
                }
                p = SkipBlanks(Text, p + 1);
            }
            continue;
        }
        // The unit ends before a ")" too: read the value on its own.
        int e = p;
        while (e <= Text.size() && !IsBlank(At(Text, e)) && At(Text, e) != u',' &&
               At(Text, e) != u';' && At(Text, e) != u')')
            ++e;
        QString number;
        int end = 0;
        if (!CheckCssNumber(QStringView(commas).mid(p - 1, e - p), u"+-", number, u"<length>",
                            units, false, true, end, FBlanks)) {
            EndPos = entry;
            return true;
        }
        p = e;
        if (v < 3 && (At(Text, p) == u',' || IsBlank(At(Text, p))))
            ++p;
    }
    p = SkipBlanks(Text, p);
    if (At(Text, p) == u')') {
        Closed = true;
        EndPos = p + 1;
    } else {
        EndPos = entry;
    }
    return true;
}

// Takes one token off the front of Rest, or reports it as invalid. The checks run from specific to
// general, and most are skipped once one has matched; end is the 1-based position after the match
// within Rest. Start is the document position of the first character of Rest, ValueStart that of
// the whole value.
void TCssRun::CheckValueToken(int Index, bool& PreviousInvalid, int Start, const QString& Name,
                              QStringView& Rest, const QString& Value, int ValueStart,
                              const QSet<QString>& Tokens) {
    // Rest is a view into the lower-cased value: each token moves it on without a copy.
    const QStringView rest = Rest;
    int lead = 0;
    while (lead < Rest.size() && IsBlank(Rest[lead]))
        ++lead;
    int end = 0;
    // A message for a misplaced separator, used instead of the general "not a valid value" if
    // nothing else accepts the token.
    int pending = -1;
    bool ok = false;
    QString number;
    if (Tokens.contains(QStringLiteral("<number>")))
        ok = CheckCssNumber(rest, u"+-", number, u"<number>", u"", false, false, end, FBlanks);
    for (const QString& kind : NumberKinds) {
        if (ok || !Tokens.contains(kind))
            continue;
        // The sign set for frequencies and resolutions leaves out the minus, as neither can be
        // negative.
        const bool integral = kind == u"<frequency>" || kind == u"<resolution>";
        ok = CheckCssNumber(rest, integral ? u"+" : u"+-", number, kind, Units(kind), integral,
                            false, end, FBlanks);
    }
    if (Tokens.contains(QStringLiteral("<color>"))) {
        TVldtnMsgs range;
        int colorEnd = end;
        // A color match wins over a number match and sets its own end. Components out of range are
        // reported as warnings while the color itself counts as valid.
        if (CheckCssColor(Start, rest, colorEnd, range, FBlanks)) {
            ok = true;
            end = colorEnd;
            for (const TVldtnMsg& m : range)
                AddMessage(Rule(), false, m.Start, m.Length, 10, Name);
        }
    }
    const bool imageUrl = Tokens.contains(QStringLiteral("<imageurl>"));
    if (!ok && (imageUrl || Tokens.contains(QStringLiteral("<url>")))) {
        int mode = 1;
        ok = CheckCssUrl(rest, end, mode);
    }
    if (!ok && imageUrl) {
        QSet<QString> gradients;
        // CheckKeyword looks functions up with their parentheses, so these names have to come in
        // the form "name()".
        for (const QString& g : GradientFunctionNames())
            gradients.insert(g);
        int e = end;
        if (CheckKeyword(rest, e, gradients, Start))
            ok = true, end = e;
    }
    const bool boxShadow = Tokens.contains(QStringLiteral("<box-shadow>"));
    // Shadows are a series of lengths, colors and keywords. Each call takes one of them, and
    // lengths are accepted here even if the property's set has no length kind of its own.
    if (boxShadow || Tokens.contains(QStringLiteral("<text-shadow>"))) {
        if (boxShadow && rest.startsWith(u"inset"))
            ok = true, end = 6;
        else if (rest.startsWith(u"none"))
            ok = true, end = 5;
        TVldtnMsgs dropped;
        int e = end;
        if (!ok && CheckCssColor(Start, rest, e, dropped, FBlanks))
            ok = true, end = e;
        if (!ok)
            ok = CheckCssNumber(rest, u"+-", number, u"<length>", Units(QStringLiteral("<length>")),
                                false, false, end, FBlanks);
    }
    auto separator = [&](QChar Sep, int Message) {
        // Looks at the first character that is not blank. A separator is good after a first token
        // and before a further one; at the beginning or the end of the value it leaves its message
        // in pending.
        const int p = lead + 1;
        if (At(rest, p) != Sep)
            return;
        int q = p;
        while (At(rest, q) == Sep)
            ++q;
        const int after = SkipBlanks(rest, q);
        if (Index > 0 && after <= rest.size())
            ok = true, end = q;
        else
            pending = Message;
    };
    if (!ok && Tokens.contains(QStringLiteral("<slash>")))
        separator(u'/', 15);
    if (!ok && Tokens.contains(QStringLiteral("<multiple-values>")))
        separator(u',', 16);
    if (!ok && Name == u"content")
        ok = CheckContentCounter(rest, end, Start);
    if (!ok && (Name == u"counter-reset" || Name == u"counter-increment")) {
        // The rest of the value is judged at once: names, each with at most one integer after it.
        // "a 1 b" passes, while "1 a" and "a 1 2" do not. One message covers the whole, and ok is
        // set even then, so the words are not reported a second time.
        const QList<QStringView> words = Rest.split(u' ', Qt::SkipEmptyParts);
        bool afterIdent = false;
        for (const QStringView w : words) {
            const QString word = w.trimmed().toString();
            if (word.isEmpty())
                continue;
            int e = 0;
            if (IsCssIdentifier(word, true)) {
                afterIdent = true;
            } else if (afterIdent && CheckCssNumber(word, u"+-", number, u"<number>", u"", true,
                                                    false, e, FBlanks)) {
                afterIdent = false;
            } else {
                AddMessage(Rule(), false, Start, int(Rest.size()), 18, Name);
                break;
            }
        }
        ok = true;
        end = int(Rest.size()) + 1;
    }
    // Runs even when an earlier check has matched, since a rect() has to be read as a whole. A
    // malformed one is reported here with all of the rest and consumed, so its pieces do not bring
    // messages of their own.
    if (Name == u"clip") {
        bool closed = false;
        if (CheckClipRect(rest, end, closed)) {
            ok = true;
            if (!closed) {
                end = int(Rest.size()) + 1;
                AddMessage(Rule(), false, Start, int(Rest.size()), 9, Name, Rest.toString());
            }
        }
    }
    if (!ok) {
        int e = end;
        if (CheckKeyword(rest, e, Tokens, Start))
            ok = true, end = e;
    }
    if (!ok && Tokens.contains(QStringLiteral("<font>")))
        ok = CheckFontFamilyTail(rest, end);
    if (!ok && Tokens.contains(QStringLiteral("<string>")) &&
        (At(rest, 1) == u'"' || At(rest, 1) == u'\'')) {
        int p = 1;
        SkipString(rest, p, Start);
        if (IsBlank(At(rest, p)) || At(rest, p) == u',')
            ok = true;
        end = std::max(end, p);
    }
    for (const QString& ident : {QStringLiteral("<ident>"), QStringLiteral("<bracketed-ident>")}) {
        if (ok || !Tokens.contains(ident))
            continue;
        const bool brackets = ident == u"<bracketed-ident>";
        end = std::max(end, 1);
        int p = end;
        int read = 0;
        while (p <= rest.size()) {
            const QChar c = At(rest, p);
            if (c == u'-' || c == u'_' || IsDigit(c) || IsLetter(c) ||
                (brackets && (c == u'[' || c == u']'))) {
                // A name needs at least one character counted here. Those above 240 and escaped
                // ones are passed over without being counted.
                ++read, ++p;
            } else if (c.unicode() > 240) {
                ++p;
            } else if (c == u'\\') {
                p += 2;
            } else {
                break;
            }
        }
        // A name directly before "(" is a function's, not an identifier: the function is
        // judged whole below, never its argument list as a value of its own ("repeat(2, 1fr)").
        if (read > 0 && At(rest, p) != u'(')
            ok = true, end = p;
    }
    if (!ok) {
        // A function this checker does not know: reported as not validated when balanced. Its
        // name is an identifier, digits included after the first character ("scale3d(").
        int p = 1;
        while (IsLetter(At(rest, p)) || At(rest, p) == u'-' || At(rest, p) == u'_' ||
               (p > 1 && IsDigit(At(rest, p))))
            ++p;
        if (p > 1 && At(rest, p) == u'(') {
            int depth = 0;
            for (; p <= rest.size(); ++p) {
                if (At(rest, p) == u'(')
                    ++depth;
                else if (At(rest, p) == u')' && --depth == 0)
                    break;
            }
            // With "foo(1" the loop runs off the end with depth 1 and the token falls through to
            // the invalid branch. A balanced call becomes a warning that it was not validated.
            if (depth == 0) {
                AddMessage(Rule(), false, Start, int(Rest.size()), 20, QString(), Rest.toString());
                ok = true;
                end = p + 2;
            }
        }
    }
    if (!ok)
        end = 1;
    // Past the token, the blanks after it and one comma, so the next call starts at a new token. A
    // comma with nothing behind it, as in "a,", makes even a good token end in the comma warning.
    end = SkipBlanks(rest, std::max(end, 1));
    if (At(rest, end) == u',') {
        ++end;
        if (SkipBlanks(rest, end) > rest.size() && pending < 0)
            pending = 16, ok = false;
    }
    end = SkipBlanks(rest, end);
    if (ok) {
        PreviousInvalid = false;
    } else {
        // The invalid token reaches to the next blank or comma, or to the end of its string, and
        // is consumed with what separates it from the next. The checking then goes on instead of
        // giving up on the value.
        int badEnd;
        if (At(rest, end) == u'"' || At(rest, end) == u'\'') {
            badEnd = end;
            SkipString(rest, badEnd, Start);
        } else {
            badEnd = end;
            while (badEnd <= rest.size() && !IsBlank(At(rest, badEnd)) && At(rest, badEnd) != u',')
                ++badEnd;
        }
        const QString bad = Rest.mid(end - 1, badEnd - end).toString();
        end = badEnd;
        if (At(rest, end) == u',')
            ++end;
        else
            end = SkipBlanks(rest, end);
        // In a font value the usual cause is a list without a generic family, so that message goes
        // first. A "@font-face" has no such fallback and gets the general one.
        const int message = (Name == u"font" || Name == u"font-family") && !FFaceFamily ? 19
                            : pending >= 0                                              ? pending
                                                                                        : 9;
        TCSSVldtnRslt& rule = Rule();
        // Adjacent invalid tokens share a message. With "foo bar" at position 10, "foo" gives
        // start 10 and length 4, its blank included. For "bar" the range runs from 0 to 14 + 4 - 1
        // - 10 = 7, so the text becomes "foo bar" and the length 4 + 3 = 7.
        if (PreviousInvalid && !rule.Messages.isEmpty()) {
            const TVldtnMsg& last = rule.Messages.last();
            const int from = last.Start - ValueStart;
            const int to = Start + badEnd - 1 - ValueStart;
            const QString y = Value.mid(from, to - from).trimmed();
            AddMessage(rule, true, last.Start, last.Length + end - 1, message, Name, y);
        } else {
            AddMessage(rule, false, Start + lead, end - 1, message, Name, bad);
        }
        PreviousInvalid = true;
    }
    // Here end may lie past the text; mid then gives an empty view, which ends the caller's loop.
    Rest = Rest.mid(end - 1);
}

// Judges one value against its property's tokens. Callers must have set FCurrentIndex to the rule,
// as messages go to Rule(). RawValue is the text as written and ValueStart its document position;
// blanking the comments keeps the length, so positions within the value stay right.
void TCssRun::CheckDeclaration(const QString& Name, const QString& RawValue, int ValueStart) {
    std::shared_ptr<const QSet<QString>> tokens = PropertyTokens(*FDefs, Name);
    const QString value = BlankCssComments(RawValue);
    const QString name = Name.toLower();
    // A property the definitions name without any value tokens is known by its name only: there
    // is nothing to judge its value by, and refusing every value would report faults that are
    // the definitions' gaps.
    if (std::all_of(tokens->cbegin(), tokens->cend(),
                    [](const QString& t) { return t.isEmpty(); })) {
        if (IsBlankText(value))
            AddMessage(Rule(), false, ValueStart, 0, 12, Name);
        return;
    }
    // A value holding var() is only known once the variable is substituted, where it is used:
    // beyond its syntax, which the scan has read, there is nothing to judge it by.
    if (UsesVariable(value))
        return;
    // The "font-family" of "@font-face" names the face being defined: any family name, with no
    // generic family to fall back on.
    static const auto faceFamily = std::make_shared<const QSet<QString>>(
        QSet<QString>{QStringLiteral("<string>"), QStringLiteral("<ident>")});
    const bool face = name == u"font-family" &&
                      Rule().Selector.startsWith(QStringLiteral("@font-face"), Qt::CaseInsensitive);
    if (face)
        tokens = faceFamily;
    // The slash warning at the end is given only if the value brought no message of its own.
    const int before = int(Rule().Messages.size());
    bool slash = false;
    const QString saved = FBlanks;
    // In "font", and in every value whose definition has a "/" between values ("center/cover"
    // of "background", "1 / 3" of "grid-column"), the "/" separates values as a blank does;
    // one at either end or a doubled one may be a slip.
    if (name == u"font" || tokens->contains(QStringLiteral("<slash>"))) {
        // "12px/1.5" raises nothing, whereas "/12px", "12px/" and "12px//1.5" do. This has to look
        // at the value itself, since the token checks below see every "/" as a blank.
        const QString t = value.trimmed();
        slash = t.startsWith(u'/') || t.contains(QStringLiteral("//")) || t.endsWith(u'/');
        FBlanks += u'/';
    }
    // A destructor, because Fatal can leave the loop by an exception and the members must be put
    // back on that way too.
    struct TRestore {
        QString& Blanks;
        QString Saved;
        bool& Face;
        ~TRestore() {
            Blanks = Saved;
            Face = false;
        }
    } restore{FBlanks, saved, FFaceFamily};
    FFaceFamily = face;
    // Each token takes at least one character, so more tokens than the text has characters means
    // that no progress is made. The loop then ends in a fatal message instead of running on.
    const int maxCount = Len();
    const QString lowered = value.toLower();
    QStringView rest = lowered;
    bool previousInvalid = false;
    int i = 0;
    while (!IsBlankText(rest) && i <= maxCount) {
        // The value's start plus what has been consumed: with 7 characters at position 10 and 3
        // left, the next token starts at 14.
        const int start = ValueStart + int(value.size() - rest.size());
        CheckValueToken(i, previousInvalid, start, name, rest, value, ValueStart, *tokens);
        ++i;
    }
    if (i == 0)
        AddMessage(Rule(), false, ValueStart, 0, 12, Name);
    else if (i > maxCount)
        Fatal(1, maxCount, 13);
    else if (Rule().Messages.size() == before && slash)
        AddMessage(Rule(), false, ValueStart, int(value.size()), 15, Name);
}

// Checks the prelude of a "@media" rule and stops at the first problem, so a prelude brings at
// most one message. It expects that rule to be the current one. For "@media only screen and
// (min-width: 40em)" it passes "only", finds "screen" among the types, steps over "and", and finds
// "width" among the features once "min-" is removed.
void TCssRun::CheckMediaQuery(const QString& Prelude, int BraceEnd) {
    const QStringList& types = FDefs->MediaTypes.isEmpty() ? MediaTypesFallback : FDefs->MediaTypes;
    const QStringList& features = FDefs->MediaFeatures;
    auto problem = [&]() {
        AddMessage(Rule(), false, Rule().Start, BraceEnd - Rule().Start, 17, Prelude);
    };
    QString text = Prelude.toLower();
    if (IsBlankText(QStringView(text).mid(6))) {
        problem();
        return;
    }
    // "@media" is 6 characters, so the query begins at 7.
    int p = 7;
    bool first = true;
    while (true) {
        p = SkipBlanks(text, p);
        if (p > text.size())
            return;
        QString term;
        bool feature = false;
        if (At(text, p) == u'(') {
            feature = true;
            // The feature's name: the first word of the parenthesis, also in the range form
            // ("(width >= 600px)", "(400px <= width <= 700px)") where a value may come first.
            const qsizetype close = text.indexOf(u')', p);
            // Both are 1-based while close is an index: stop is the position of the closing
            // parenthesis and p becomes the one after it.
            const int stop = close < 0 ? int(text.size()) + 1 : int(close) + 1;
            int q = p + 1;
            // A letter that follows a digit or another letter does not start a name. In "(400px <=
            // width" the "p" and "x" of the unit are passed over this way and the name found is
            // "width".
            while (q < stop &&
                   !((IsLetter(At(text, q)) || At(text, q) == u'-') && !IsLetter(At(text, q - 1)) &&
                     !IsDigit(At(text, q - 1)) && At(text, q - 1) != u'.'))
                ++q;
            int e = q;
            while (e < stop &&
                   (IsLetter(At(text, e)) || IsDigit(At(text, e)) || At(text, e) == u'-'))
                ++e;
            term = text.mid(q - 1, e - q);
            p = close < 0 ? int(text.size()) + 1 : int(close) + 2;
        } else {
            int e = p;
            while (e <= text.size() && !IsBlank(At(text, e)) && At(text, e) != u',')
                ++e;
            term = text.mid(p - 1, e - p);
            p = e;
        }
        // "only" and "not" lead a query; "not" and "or" also join media conditions.
        if (!feature && (term == u"only" || term == u"not") && first) {
            first = false;
            continue;
        }
        first = false;
        QString bare = term;
        if (feature)
            bare.remove(QStringLiteral("min-")).remove(QStringLiteral("max-"));
        const bool known =
            feature ? features.contains(bare) || features.contains(term) : types.contains(term);
        if (!known) {
            problem();
            return;
        }
        p = SkipBlanks(text, p);
        if (p > text.size())
            return;
        const QString word = text.mid(p - 1, 3);
        // The blank after "or" is required, so that a longer word beginning with these letters is
        // not taken for it.
        if (word == u"and" || (word.startsWith(u"or") && IsBlank(At(text, p + 2)))) {
            p += word == u"and" ? 3 : 2;
            continue;
        }
        if (At(text, p) == u',') {
            // A new query follows the comma and may again begin with "only" or "not". A comma at
            // the very end is a problem.
            p = SkipBlanks(text, p + 1);
            if (p > text.size()) {
                problem();
                return;
            }
            first = true;
            continue;
        }
        problem();
        return;
    }
}

// The at-rules whose blocks hold descriptors, read as the declarations of a rule.
bool HoldsDescriptors(const QString& Name) {
    static const QStringList names = {
        QStringLiteral("@font-face"),     QStringLiteral("@page"),
        QStringLiteral("@property"),      QStringLiteral("@counter-style"),
        QStringLiteral("@viewport"),      QStringLiteral("@-ms-viewport"),
        QStringLiteral("@color-profile"), QStringLiteral("@font-palette-values"),
        QStringLiteral("@position-try"),  QStringLiteral("@view-transition")};
    return names.contains(Name);
}

// "@media" of "@media screen", "@-moz-document" of "@-moz-document url-prefix()".
QString AtKeyword(const QString& Lower) {
    // Starts behind the "@". The argument has to be in lower case, as the result is compared with
    // lower-case names.
    int e = 1;
    while (e < Lower.size() && (IsLetter(Lower[e]) || IsDigit(Lower[e]) || Lower[e] == u'-'))
        ++e;
    return Lower.left(e);
}

// Begins a block: the text before the brace becomes the selector of a new result, which is pushed
// and made current, and the kind of block decides the next context. Everything that concerns the
// enclosing block has to happen before FCurrentIndex changes.
void TCssRun::OpenBrace() {
    ++FBraces;
    if (FContext == 2) {
        // A "{" inside a value: the value is abandoned unchecked, the brace read as a rule's.
        FContext = 1;
        FDeclStart = FPos;
    }
    // In a block of declarations a "{" opens a nested rule (a selector, "&:hover", or a nested
    // "@media"); its prelude is what followed the last declaration.
    const bool nested = FContext == 1;
    const int preludeStart = nested ? FDeclStart : FPreludeStart;
    const QString prelude = Between(preludeStart, FPos).trimmed();
    if (nested)
        Rule().ProcessingState += u'r'; // a block holding rules is not empty
    FCurrent = TCSSVldtnRslt();
    FCurrent.Selector = prelude;
    FCurrent.Start = preludeStart;
    // The letters of the state: "a" for an open block, "c" for a closed one, "r" once the block
    // has contents, "n" when it takes no more messages.
    FCurrent.ProcessingState = QStringLiteral("a");
    // A repeated selector at the top level may be a slip; a repeated "@media" prelude is how
    // sheets are written.
    const QString lower = prelude.toLower();
    // Has to come before the append, which stores a copy of FCurrent, and before the insert, after
    // which every selector would count as repeated.
    if (FOpen.isEmpty() && !prelude.startsWith(u'@') && FSelectors.contains(lower))
        AddMessage(FCurrent, false, preludeStart, int(prelude.size()), 11, prelude);
    FSelectors.insert(lower);
    FStack.append(FCurrent);
    FCurrentIndex = int(FStack.size()) - 1;
    FLastBrace = FPos;
    // Past the brace first, because CheckMediaQuery gets this position as the end of the text it
    // marks.
    ++FPos;
    bool declarations = true;
    if (lower.startsWith(u'@')) {
        const QString name = AtKeyword(lower);
        if (name == u"@media")
            CheckMediaQuery(prelude, FPos);
        // Inside a block of declarations every nested block holds declarations (a nested
        // "@media", the margin boxes of "@page"); at the top level and in other at-rule blocks
        // an at-rule other than the descriptor ones ("@media", "@layer", "@container",
        // "@supports", "@keyframes", one this checker does not know) holds rules.
        declarations = nested || HoldsDescriptors(name);
    }
    FOpen.append({FCurrentIndex, declarations});
    FContext = declarations ? 1 : 0;
    FPos = SkipBlanks(FLower, FPos);
    FPreludeStart = FDeclStart = FPos;
}

// Ends the innermost block: whatever was still pending in it is judged, then the context of the
// enclosing block is restored. FCurrentIndex stays on the closing block until that is done, since
// CheckDeclaration reports through it.
void TCssRun::CloseBrace() {
    FLastBrace = FPos;
    if (--FBraces < 0)
        Fatal(FPos, 1, 1);
    FCurrentIndex = FindOpenBlock();
    if (FCurrentIndex < 0) {
        // Two past the end rather than one: Run reports unbalanced braces up to Len() + 1.
        FPos = Len() + 2; // the run ends, results kept
        return;
    }
    FOpen.removeLast();
    TCSSVldtnRslt& rule = Rule();
    rule.ProcessingState.replace(u'a', u'c');
    // Both ends count: "p{}" starts at 1 and closes at 3, which gives length 3.
    rule.Length = FPos - rule.Start + 1;
    if (FContext == 1) {
        // Without an "r" nothing in the block was recognised as contents. Either it is empty, or
        // it holds text without a colon, which is reported as an unknown property unless the block
        // belongs to an at-rule.
        if (!rule.ProcessingState.contains(u'r')) {
            const QString rest = Between(FDeclStart, FPos);
            const QString trimmed = rest.trimmed();
            if (trimmed.isEmpty())
                AddMessage(rule, false, rule.Start, rule.Length, 3, rule.Selector);
            else if (!rule.Selector.startsWith(u'@'))
                AddMessage(rule, false, FDeclStart, int(trimmed.size()), 8, trimmed);
        }
        ++FPos;
    } else if (FContext == 2) {
        rule.ProcessingState += u'r';
        // The last declaration needs no ";" before the brace, so its value is still unchecked at
        // this point.
        CheckDeclaration(FPropertyName, Between(FValueStart, FPos), FValueStart);
        ++FPos;
    } else {
        ++FPos;
    }
    FPos = SkipBlanks(FLower, FPos);
    FPreludeStart = FPos;
    // Back in the enclosing block: among its declarations, or among its rules.
    FCurrentIndex = FindOpenBlock();
    FContext = InDeclarations() ? 1 : 0;
    FDeclStart = FPos;
}

// Passes over the value of a declaration whose name was refused, so it brings no further messages.
// After a ";" the next declaration begins; a brace is left under FPos for its handler. The "r"
// keeps CloseBrace from calling the block empty.
void TCssRun::SkipToDeclarationEnd() {
    Rule().ProcessingState += u'r';
    while (FPos <= Len()) {
        const QChar c = FLower[FPos - 1];
        if (c == u'"' || c == u'\'') {
            SkipString(FLower, FPos, 1);
        } else if (c == u'/') {
            if (At(FLower, FPos + 1) == u'*') {
                // Searching from the index FPos + 1 starts behind the two opening characters, so
                // the star that opens a comment cannot also close it. With a 5-character comment
                // at the start of the text, close is 3 and the scan goes on at 6.
                const qsizetype close = FLower.indexOf(QStringLiteral("*/"), FPos + 1);
                FPos = close < 0 ? Len() + 1 : int(close) + 3;
            } else {
                ++FPos;
            }
        } else if (c == u';') {
            FPos = SkipBlanks(FLower, FPos + 1);
            FDeclStart = FPos;
            FContext = 1;
            return;
        } else if (c == u'{' || c == u'}') {
            return;
        } else {
            ++FPos;
        }
    }
}

// Moves FPos to the "}" that closes the current block, past strings, comments and nested
// braces; with AtSemicolon also to a ";" outside nested braces. True when it stopped at that ";".
bool TCssRun::SkipBalanced(bool AtSemicolon) {
    int depth = 0;
    while (FPos <= Len()) {
        const QChar c = FLower[FPos - 1];
        if (c == u'"' || c == u'\'') {
            SkipString(FLower, FPos, 1);
            continue;
        }
        if (c == u'/' && At(FLower, FPos + 1) == u'*') {
            const qsizetype close = FLower.indexOf(QStringLiteral("*/"), FPos + 1);
            FPos = close < 0 ? Len() + 1 : int(close) + 3;
            continue;
        }
        // In "{a;b};" the first ";" has depth 1 and is passed; the one after the "}" has depth 0
        // and ends the search. A "}" at depth 0 belongs to the enclosing block and stays under
        // FPos.
        if (c == u'{')
            ++depth;
        else if (c == u'}' && depth-- == 0)
            return false;
        else if (AtSemicolon && c == u';' && depth == 0)
            return true;
        ++FPos;
    }
    return false;
}

// Skipped nested braces do not pass through OpenBrace or CloseBrace, so neither is counted. The
// block's own "}" is left for CloseBrace, which FBraces and FOpen need.
void TCssRun::SkipBlock() {
    SkipBalanced(false);
}

// Decides what a colon among declarations means: part of a nested selector, the end of a custom
// property's name, or the end of an ordinary name whose value begins. FDeclStart marks where the
// name began.
void TCssRun::Colon() {
    const int colon = FPos;
    ++FPos;
    if (FContext == 0)
        return;
    if (FContext == 2)
        Fatal(FDeclStart, colon - FDeclStart, 6, Rule().Selector);
    const QString name = BlankCssComments(Between(FDeclStart, colon)).trimmed();
    // Custom properties are kept out of this search because their value may hold braces: "--x:
    // {a}" would otherwise be read as a nested rule.
    if (!IsCustomPropertyName(name)) {
        // A colon followed by a "{" before any ";" or "}" is part of a nested rule's selector
        // ("&:hover {", "a:not(.b) {", "@media (min-width: 40em) {"): the scan goes on at that
        // "{", past the selector's other colons.
        int p = FPos;
        while (p <= Len()) {
            const QChar c = FLower[p - 1];
            if (c == u'"' || c == u'\'') {
                SkipString(FLower, p, 1);
                continue;
            }
            if (c == u'/' && At(FLower, p + 1) == u'*') {
                const qsizetype close = FLower.indexOf(QStringLiteral("*/"), p + 1);
                p = close < 0 ? Len() + 1 : int(close) + 3;
                continue;
            }
            if (c == u';' || c == u'}')
                break;
            if (c == u'{') {
                // FDeclStart is left as it is, so OpenBrace cuts the whole selector from there,
                // colons included.
                FPos = p;
                return;
            }
            ++p;
        }
    }
    TCSSVldtnRslt& rule = Rule();
    // A colon without a name makes the block unreadable: this message replaces the earlier ones,
    // the "n" added after it shuts out later ones, and the scan goes on at the closing brace.
    if (name.isEmpty()) {
        rule.Messages.clear();
        AddMessage(rule, false, FDeclStart, colon - FDeclStart, 6, rule.Selector);
        rule.ProcessingState += u'n';
        SkipBlock();
        return;
    }
    if (IsCustomPropertyName(name)) {
        // A custom property ("--brand-color") takes any value, braces included: nothing to
        // check it against. It ends at a ";" or at the "}" of its rule outside nested braces.
        Rule().ProcessingState += u'r';
        // If it stopped at the "}" instead, FPos stays there. The "r" set above keeps CloseBrace
        // from reporting the declaration's text as an unknown property.
        if (SkipBalanced(true)) {
            FPos = SkipBlanks(FLower, FPos + 1);
            FDeclStart = FPos;
        }
        return;
    }
    if (!IsCssIdentifier(name, true)) {
        AddMessage(rule, false, FDeclStart, colon - FDeclStart, 7, name);
        SkipToDeclarationEnd();
        return;
    }
    if (!FDefs->Properties.contains(name.toUpper())) {
        AddMessage(rule, false, FDeclStart, colon - FDeclStart, 8, name);
        SkipToDeclarationEnd();
        return;
    }
    // The second list holds the names already reported, so a property set three times in a rule is
    // reported once, at its second place.
    if (rule.PropertyNames.contains(name)) {
        if (!rule.PropertyNames2.contains(name)) {
            AddMessage(rule, false, FDeclStart, colon - FDeclStart, 14, name, rule.Selector);
            rule.PropertyNames2.append(name);
        }
    } else {
        rule.PropertyNames.append(name);
    }
    FPropertyName = name;
    // From here until a ";" or a brace the text is the value. Run keeps FPropertyName in this
    // context and clears it in the others.
    FContext = 2;
    FPos = SkipBlanks(FLower, FPos);
    FValueStart = FPos;
}

// Ends a declaration or a statement at-rule. A surplus ";" is fatal, whether it follows directly,
// as in "red;;", or after blanks.
void TCssRun::Semicolon() {
    const int prev = FPos - 1;
    if (At(FLower, prev) == u';')
        Fatal(FLastBrace, 1, 4);
    if (FContext == 1) {
        // Among declarations only a statement at-rule ("@layer a;", "@import" of a preprocessor
        // sheet) ends at a ";" without a colon before it.
        if (!QStringView(FLower).mid(FDeclStart - 1, FPos - FDeclStart).trimmed().startsWith(u'@'))
            Fatal(FLastBrace, 1, 4);
        Rule().ProcessingState += u'r';
        FPos = SkipBlanks(FLower, FPos + 1);
        if (At(FLower, FPos) == u';')
            Fatal(FLastBrace, 1, 4);
        FDeclStart = FPos;
        return;
    }
    if (FContext == 2) {
        Rule().ProcessingState += u'r';
        // Checked before FPos moves, because the value ends just before it.
        CheckDeclaration(FPropertyName, Between(FValueStart, FPos), FValueStart);
        if (At(FLower, FPos) == u';') {
            FPos = SkipBlanks(FLower, FPos + 1);
            FDeclStart = FPos;
        }
        FContext = 1;
        return;
    }
    // A statement among rules: "@charset", "@import", "@layer a, b;" or an at-rule this checker
    // does not know. It is passed over and the check goes on with what follows.
    FPos = SkipBlanks(FLower, FPos + 1);
    if (At(FLower, FPos) == u';')
        Fatal(FLastBrace, 1, 4);
    FPreludeStart = FPos;
}

// Whether Text[From, To) holds only blanks and comments. It stops at the first other
// character, and a start that passes moves past the comment: each character is looked at about
// once however many comments a long selector or value holds.
bool TCssRun::BlankOrCommentsBetween(int From, int To) const {
    int p = From;
    while (p < To) {
        const QChar c = FLower[p - 1];
        if (c == u'/' && At(FLower, p + 1) == u'*') {
            const qsizetype close = FLower.indexOf(QStringLiteral("*/"), p + 1);
            p = close < 0 ? Len() + 1 : int(close) + 3;
        } else if (IsBlank(c)) {
            ++p;
        } else {
            return false;
        }
    }
    return true;
}

// Scans the text, then hands over the results with Offset added to their positions, which turns
// positions in a style block into positions in the document. Returns whether any message was
// added, fatal ones included. An object serves for one run, as nothing resets its members.
bool TCssRun::Run(TCSSVldtnRslts& Out, int Offset) {
    FPos = SkipBlanks(FLower, 1);
    FCurrent.Start = FPos;
    FPreludeStart = FDeclStart = FPos;
    try {
        while (true) {
            // The next character that matters in this context.
            while (FPos <= Len()) {
                // A colon is of no interest among rules, where it can only be part of a selector
                // such as "a:hover". The "u" is there for "url(".
                const QChar c = FLower[FPos - 1];
                if (c == u'"' || c == u'\'' || c == u'/' || c == u';' || c == u'u' || c == u'{' ||
                    c == u'}' || (c == u':' && FContext != 0))
                    break;
                ++FPos;
            }
            if (FContext != 2)
                FPropertyName.clear();
            const QChar ch = At(FLower, FPos);
            if (ch == u'"' || ch == u'\'') {
                SkipString(FLower, FPos, 1);
            } else if (ch == u'/') {
                if (At(FLower, FPos + 1) == u'*') {
                    const qsizetype close = FLower.indexOf(QStringLiteral("*/"), FPos + 1);
                    const int comment = FPos;
                    FPos = close < 0 ? Len() + 1 : int(close) + 3;
                    FPos = SkipBlanks(FLower, FPos);
                    // A comment at the very beginning of a selector, a name or a value is left out
                    // by moving the start behind it. One with other text before it stays inside,
                    // and the name and value checks blank it later.
                    int& start = FContext == 0   ? FPreludeStart
                                 : FContext == 1 ? FDeclStart
                                                 : FValueStart;
                    if (BlankOrCommentsBetween(start, comment))
                        start = FPos;
                } else {
                    ++FPos;
                }
            } else if (ch == u':') {
                Colon();
            } else if (ch == u';') {
                Semicolon();
            } else if (ch == u'u') {
                // An address is passed over in one step, as it may hold colons, semicolons and
                // slashes without quotes; a colon inside a value would end the run.
                if (FContext == 2 && QStringView(FLower).mid(FPos - 1).startsWith(u"url(")) {
                    int end = 0;
                    int mode = 0;
                    if (CheckCssUrl(QStringView(FLower).mid(FPos - 1), end, mode))
                        FPos += end - 1;
                    else
                        Fatal(FPos, Len() - FPos + 1, 6, Rule().Selector);
                } else {
                    ++FPos;
                }
            } else if (ch == u'{') {
                OpenBrace();
            } else if (ch == u'}') {
                CloseBrace();
            }
            if (FPos > Len()) {
                if (FBraces != 0 && FPos <= Len() + 1)
                    Fatal(FLastBrace, 1, 0);
                break;
            }
        }
    } catch (const ECssFatal&) {
    }
    const bool any = FMessageAdded;
    // Taken from the end, so the block opened last comes first in Out.
    while (!FStack.isEmpty()) {
        TCSSVldtnRslt r = FStack.takeLast();
        r.Start += Offset;
        for (TVldtnMsg& m : r.Messages)
            m.Start += Offset;
        Out.append(r);
    }
    return any;
}

} // namespace cssvalidation

using namespace cssvalidation;

QStringList CssPropertyTokens(const QString& DefinitionFile, const QString& Property) {
    // The temporary definitions object lives until the end of this statement, and the token set
    // has its own shared owner, so it can be read afterwards.
    const auto tokens = PropertyTokens(*Definitions(DefinitionFile), Property);
    QStringList list(tokens->cbegin(), tokens->cend());
    // A QSet has no fixed order; sorting gives the same list every time.
    list.sort();
    return list;
}

// Overwrites every comment with as many blanks, so that positions in the result are positions in
// Text: a 5-character comment between "a" and "b" leaves them 5 blanks apart. Comment marks inside
// strings are left alone, and an unclosed comment is blanked to the end.
QString BlankCssComments(const QString& Text) {
    QString out = Text;
    int p = 1;
    while (p <= Text.size()) {
        const QChar c = Text[p - 1];
        if (c == u'"' || c == u'\'') {
            SkipCssString(Text, p, c);
        } else if (c == u'/' && At(Text, p + 1) == u'*') {
            const qsizetype close = Text.indexOf(QStringLiteral("*/"), p + 1);
            const int end = close < 0 ? int(Text.size()) + 1 : int(close) + 3;
            for (int i = p; i < end; ++i)
                out[i - 1] = u' ';
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// Letters here are the ASCII ones. A leading hyphen, as in "-moz-appearance", needs AllowHyphen
// and a letter right after it, so "--x" is refused in either case. A first digit is refused too.
bool IsCssIdentifier(const QString& Text, bool AllowHyphen) {
    if (Text.isEmpty())
        return false;
    const QChar first = Text[0];
    int i = 1;
    if (first == u'-' && AllowHyphen) {
        if (!IsLetter(At(Text, 2)))
            return false;
        i = 2;
    } else if (!IsLetter(first) && first != u'_') {
        return false;
    }
    for (; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (!(c == u'-' || c == u'_' || c == u'\\' || IsDigit(c) || IsLetter(c)))
            return false;
    }
    return true;
}

// Empty comes back true, with no results, when there is no CSS other than white space. Each style
// element gets a run of its own, so a selector repeated in another element is not reported and a
// fatal fault in one leaves the results of the others.
void ValidateCss(const QString& Text, const QString& Spec, bool IsHtml, bool& Empty,
                 const QString& DataDir, TCSSVldtnRslts& Results) {
    Results.clear();
    Empty = true;
    bool any = false;
    auto check = [&](const QString& Css, int Offset) {
        if (Css.trimmed().isEmpty())
            return;
        Empty = false;
        TCssRun run(Css, Spec, DataDir);
        if (run.Run(Results, Offset))
            any = true;
    };
    if (IsHtml) {
        ForEachTagBlock(Text, QStringLiteral("style"), [&](const TMarkupBlock& Block) {
            QString css = Block.Contents;
            // The wrappers are replaced by the same number of blanks, 13, 7, 4 and 3, so later
            // positions do not shift. A "<!--" left in place would become part of the first
            // selector.
            css.replace(QStringLiteral("/*<![CDATA[*/"), QString(13, u' '));
            css.replace(QStringLiteral("/*]]>*/"), QString(7, u' '));
            css.replace(QStringLiteral("<!--"), QString(4, u' '));
            css.replace(QStringLiteral("-->"), QString(3, u' '));
            // Position is 1-based, and so are the run's positions: contents that begin at 101 get
            // the offset 100, and a message at 1 lands on 101.
            check(css, Block.Position - 1);
        });
    } else {
        check(Text, 0);
    }
    // CSS was checked and nothing reported: the list of messageless results is replaced by a
    // single information line.
    if (!Empty && !any) {
        TCSSVldtnRslt none;
        TVldtnMsg msg;
        msg.MsgType = msgInfo;
        msg.MsgToShow = QStringLiteral("0 errors, 0 warnings");
        none.Messages.append(msg);
        Results = {none};
    }
}
