#include "foundation/stringprocs.h"

#include <QLocale>

#include <algorithm>

#include <charconv>
#include <cstring>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

// PCRE2 wants a valid pointer even for empty text.
PCRE2_SPTR Units(QStringView Text) {
    static const char16_t Empty[1] = {0};
    return reinterpret_cast<PCRE2_SPTR>(Text.isNull() ? Empty : Text.utf16());
}

QString PcreErrorText(int Code) {
    PCRE2_UCHAR Buffer[256];
    int Len = pcre2_get_error_message(Code, Buffer, 256);
    if (Len < 0)
        return QStringLiteral("regular expression error %1").arg(Code);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(Buffer), Len);
}

// Where the search goes on after an empty match that could not be extended: one character on,
// a CR LF and a surrogate pair counting as one.
qsizetype NextCharStart(QStringView Subject, qsizetype Pos) {
    const qsizetype Len = Subject.size();
    if (Pos + 1 < Len) {
        const QChar C = Subject[Pos];
        const QChar N = Subject[Pos + 1];
        if ((C == u'\r' && N == u'\n') || (C.isHighSurrogate() && N.isLowSurrogate()))
            return Pos + 2;
    }
    return Pos + 1;
}

// PCRE2 checks a UTF subject on every call, and the interpreter it falls back to (anchored
// retries after empty matches, no JIT) even with PCRE2_NO_UTF_CHECK when invalid UTF is allowed:
// many calls on one big text went quadratic. The subject is checked here once instead: a copy of
// the same length (offsets stay valid) gets U+FFFD for each unpaired surrogate, and every call
// passes PCRE2_NO_UTF_CHECK.
thread_local qint64 UnitsChecked = 0;

QStringView ValidSubject(QStringView Subject, QString& Copy) {
    const qsizetype N = Subject.size();
    UnitsChecked += N;
    auto Lone = [&](QStringView S, qsizetype I) {
        const QChar C = S[I];
        if (C.isHighSurrogate())
            return !(I + 1 < N && S[I + 1].isLowSurrogate());
        return C.isLowSurrogate() && !(I > 0 && S[I - 1].isHighSurrogate());
    };
    // Most texts hold no surrogate at all: blocks without one are passed over whole, four
    // units to a word. A unit is a surrogate when its top five bits read 11011: the word's
    // units so masked and compared give a zero unit for each, and the word has a zero unit
    // exactly when subtracting one from every unit borrows into a top bit that was clear.
    const char16_t* D = Subject.utf16();
    qsizetype First = 0;
    for (; First + 64 <= N; First += 64) {
        quint64 Hit = 0;
        for (qsizetype K = 0; K < 64; K += 4) {
            quint64 W;
            std::memcpy(&W, D + First + K, sizeof W);
            const quint64 V = (W & 0xF800F800F800F800ull) ^ 0xD800D800D800D800ull;
            Hit |= (V - 0x0001000100010001ull) & ~V & 0x8000800080008000ull;
        }
        if (Hit)
            break;
    }
    while (First < N && !(Subject[First].isSurrogate() && Lone(Subject, First)))
        ++First;
    if (First >= N)
        return Subject;
    Copy = Subject.toString();
    for (qsizetype I = First; I < N; ++I)
        if (Subject[I].isSurrogate() && Lone(Subject, I))
            Copy[I] = QChar(QChar::ReplacementCharacter);
    return Copy;
}

// A start offset inside a surrogate pair moves to the end of the pair: PCRE2 must not be handed
// an offset in the middle of a character.
qsizetype CharBoundary(QStringView Subject, qsizetype Pos) {
    return Pos > 0 && Pos < Subject.size() && Subject[Pos].isLowSurrogate() ? Pos + 1 : Pos;
}

struct TMatchData {
    pcre2_match_data* FData;
    explicit TMatchData(const pcre2_code* Code)
        : FData(pcre2_match_data_create_from_pattern(Code, nullptr)) {
        if (!FData)
            throw std::bad_alloc();
    }
    ~TMatchData() { pcre2_match_data_free(FData); }
    TMatchData(const TMatchData&) = delete;
    TMatchData& operator=(const TMatchData&) = delete;
};

void FillMatch(pcre2_match_data* Data, int Groups, TRegExMatch& Match) {
    const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer(Data);
    const quint32 Pairs = pcre2_get_ovector_count(Data);
    Match.FOffsets.resize(2 * (Groups + 1));
    for (int G = 0; G <= Groups; ++G) {
        qsizetype S = -1;
        qsizetype E = -1;
        if (quint32(G) < Pairs && Vector[2 * G] != PCRE2_UNSET) {
            S = qsizetype(Vector[2 * G]);
            E = qsizetype(Vector[2 * G + 1]);
        }
        Match.FOffsets[2 * G] = S;
        Match.FOffsets[2 * G + 1] = E;
    }
}

} // namespace

qint64 RegExSubjectUnitsChecked() {
    return UnitsChecked;
}

ERegExError::ERegExError(const QString& Message, qsizetype Offset)
    : EProgramError(Message), FOffset(Offset) {}

bool TRegExMatch::Matched(int Group) const {
    return Group >= 0 && Group < GroupCount() && FOffsets[2 * Group] >= 0;
}

qsizetype TRegExMatch::Start(int Group) const {
    return Matched(Group) ? FOffsets[2 * Group] : -1;
}

qsizetype TRegExMatch::End(int Group) const {
    return Matched(Group) ? FOffsets[2 * Group + 1] : -1;
}

qsizetype TRegExMatch::Length(int Group) const {
    return Matched(Group) ? FOffsets[2 * Group + 1] - FOffsets[2 * Group] : 0;
}

QString TRegExMatch::Text(QStringView Subject, int Group) const {
    if (!Matched(Group) || End(Group) < Start(Group))
        return QString();
    return Subject.mid(Start(Group), Length(Group)).toString();
}

struct TPcreRegEx::TData {
    pcre2_code* Code = nullptr;
    int Groups = 0;
    // The windowed walk: the units a window keeps before the place searched, and whether the
    // pattern needs the rest of the subject in one call.
    qsizetype Context = 1;
    bool OneCall = false;
    ~TData() { pcre2_code_free(Code); }
};

TPcreRegEx::TPcreRegEx(const QString& Pattern, bool CaseLess, bool Windowed)
    : FData(std::make_unique<TData>()) {
    std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)> Context(
        pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
    if (!Context)
        throw std::bad_alloc();
    // Documents may use any of the three line-break styles.
    pcre2_set_newline(Context.get(), PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_bsr(Context.get(), PCRE2_BSR_ANYCRLF);

    quint32 Options = PCRE2_UTF | PCRE2_MULTILINE | PCRE2_DOTALL;
    if (CaseLess)
        Options |= PCRE2_CASELESS;
    int Error = 0;
    PCRE2_SIZE ErrorOffset = 0;
    FData->Code = pcre2_compile(Units(Pattern), PCRE2_SIZE(Pattern.size()), Options, &Error,
                                &ErrorOffset, Context.get());
    if (!FData->Code)
        throw ERegExError(PcreErrorText(Error), qsizetype(ErrorOffset));
    // JIT is an optimisation only: without it the interpreter does the same work.
    pcre2_jit_compile(FData->Code, PCRE2_JIT_COMPLETE | (Windowed ? PCRE2_JIT_PARTIAL_HARD : 0u));
    quint32 Count = 0;
    pcre2_pattern_info(FData->Code, PCRE2_INFO_CAPTURECOUNT, &Count);
    FData->Groups = int(Count);
    // A look-behind moves back at most MAXLOOKBEHIND characters (two units each), nested ones
    // add up, and every one opens a parenthesis; "\b" and "\A" count as one character. One
    // unit more keeps a window's start (where "\A" holds) out of reach.
    quint32 LookBehind = 0;
    pcre2_pattern_info(FData->Code, PCRE2_INFO_MAXLOOKBEHIND, &LookBehind);
    const qsizetype Parens = std::max<qsizetype>(Pattern.count(u'('), 1);
    FData->Context = 2 * qsizetype(LookBehind) * Parens + 1;
    // "\G" holds where a call starts, and verbs such as (*COMMIT) or (*SKIP) end or steer the
    // search of a whole call: more calls than one would find other matches. Read loosely (an
    // escaped "\\G" counts too): a pattern taken for one of these is only searched in one call.
    FData->OneCall = Pattern.contains(QLatin1String("\\G")) ||
                     Pattern.contains(QLatin1String("(*")) ||
                     Pattern.contains(QLatin1String("(?C"));
}

TPcreRegEx::~TPcreRegEx() = default;

int TPcreRegEx::GroupCount() const {
    return FData->Groups;
}

int TPcreRegEx::GroupNumber(QStringView Name) const {
    const QString Zero = Name.toString(); // pcre2 wants the name zero-terminated
    int N = pcre2_substring_number_from_name(FData->Code, Units(Zero));
    return N > 0 ? N : -1;
}

int TPcreRegEx::MatchAt(QStringView Subject, qsizetype Start, quint32 Options,
                        void* MatchData) const {
    auto* Data = static_cast<pcre2_match_data*>(MatchData);
    Options |= PCRE2_NO_UTF_CHECK; // the callers hand over checked subjects only
    int Rc = pcre2_match(FData->Code, Units(Subject), PCRE2_SIZE(Subject.size()), PCRE2_SIZE(Start),
                         Options, Data, nullptr);
    if (Rc == PCRE2_ERROR_JIT_STACKLIMIT) // the interpreter keeps its frames on the heap
        Rc = pcre2_match(FData->Code, Units(Subject), PCRE2_SIZE(Subject.size()), PCRE2_SIZE(Start),
                         Options | PCRE2_NO_JIT, Data, nullptr);
    if (Rc == PCRE2_ERROR_MATCHLIMIT || Rc == PCRE2_ERROR_DEPTHLIMIT || Rc == PCRE2_ERROR_HEAPLIMIT)
        throw ERegExTooComplex(PcreErrorText(Rc));
    if (Rc < 0 && Rc != PCRE2_ERROR_NOMATCH && Rc != PCRE2_ERROR_PARTIAL)
        throw ERegExError(PcreErrorText(Rc));
    return Rc;
}

bool TPcreRegEx::Match(QStringView Text, qsizetype Start, TRegExMatch& Match) const {
    if (Start < 0 || Start > Text.size())
        return false;
    QString Copy;
    const QStringView Subject = ValidSubject(Text, Copy);
    Start = CharBoundary(Subject, Start);
    TMatchData Data(FData->Code);
    if (MatchAt(Subject, Start, 0, Data.FData) == PCRE2_ERROR_NOMATCH)
        return false;
    FillMatch(Data.FData, FData->Groups, Match);
    return true;
}

void TPcreRegEx::ForEachMatch(QStringView Text, qsizetype Start,
                              const std::function<bool(const TRegExMatch&)>& Visit) const {
    const qsizetype Len = Text.size();
    if (Start < 0 || Start > Len)
        return;
    QString Copy;
    const QStringView Subject = ValidSubject(Text, Copy);
    Start = CharBoundary(Subject, Start);
    TMatchData Data(FData->Code);
    TRegExMatch Found;
    quint32 Options = 0;
    while (Start <= Len) {
        if (MatchAt(Subject, Start, Options, Data.FData) == PCRE2_ERROR_NOMATCH) {
            if (Options == 0)
                break;
            // No non-empty match at the place of the last empty one: step over one character.
            Options = 0;
            Start = NextCharStart(Subject, Start);
            continue;
        }
        FillMatch(Data.FData, FData->Groups, Found);
        if (!Visit(Found))
            return;
        if (Found.End() < Found.Start()) // only possible with \K tricks; stop rather than loop
            return;
        Start = Found.End();
        if (Found.Length() == 0) {
            if (Start >= Len)
                break;
            Options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        } else {
            Options = 0;
        }
    }
}

void TPcreRegEx::ForEachMatch(TRegExWindowSource& Source, qsizetype Start,
                              const std::function<bool(const TRegExMatch&)>& Visit,
                              qsizetype WindowUnits) const {
    const qsizetype Len = Source.Size();
    if (Start < 0 || Start > Len)
        return;
    WindowUnits = std::max<qsizetype>(WindowUnits, 1);
    TMatchData Data(FData->Code);
    TRegExMatch Found;
    QString Window;
    QString Copy;
    QStringView Subject;
    qsizetype From = 0; // what the window was asked to start at
    qsizetype Base = 0; // where it starts in the subject
    qsizetype End = 0;  // where it ends
    const auto Load = [&](qsizetype NewFrom, qsizetype MinEnd) {
        From = NewFrom;
        Source.Window(From, FData->OneCall ? Len : std::min(MinEnd, Len), Window, Base);
        End = Base + Window.size();
        Copy.clear();
        Subject = ValidSubject(Window, Copy);
    };
    // A window holding Start with text after it, starting far enough before it.
    const auto LoadAt = [&](qsizetype At) {
        Load(std::max<qsizetype>(At - FData->Context, 0), At + WindowUnits);
    };
    LoadAt(Start);
    Start = Base + CharBoundary(Subject, Start - Base);
    quint32 Options = 0;
    while (Start <= Len) {
        if (Start >= End && End < Len)
            LoadAt(Start);
        const bool Last = End >= Len;
        const int Rc =
            MatchAt(Subject, Start - Base, Options | (Last ? 0 : PCRE2_PARTIAL_HARD), Data.FData);
        if (Rc == PCRE2_ERROR_PARTIAL) {
            // Nothing starts before the partial match, which might end otherwise with the text
            // after the window: searched again from there in a window that reaches further,
            // twice as long when one from there would not.
            const qsizetype At = Base + qsizetype(pcre2_get_ovector_pointer(Data.FData)[0]);
            if (At > Start && At + WindowUnits > End) {
                Start = At;
                LoadAt(Start);
            } else {
                Load(From, End + std::max(End - Base, WindowUnits));
            }
            continue;
        }
        if (Rc == PCRE2_ERROR_NOMATCH) {
            if (Options != 0) {
                // No non-empty match at the place of the last empty one: step over one character.
                Options = 0;
                Start = Base + NextCharStart(Subject, Start - Base);
                continue;
            }
            // Nothing starts before the window's end; a match may still start right there. (An
            // anchored pattern fails here only where the whole subject fails too: it starts
            // with "\A", which cannot hold further on, or with "\G", searched in one call, or
            // with ".*", which reaches every window's end.)
            if (Last)
                break;
            Start = End;
            continue;
        }
        FillMatch(Data.FData, FData->Groups, Found);
        for (qsizetype& Offset : Found.FOffsets)
            if (Offset >= 0)
                Offset += Base;
        if (!Visit(Found))
            return;
        if (Found.End() < Found.Start()) // only possible with \K tricks; stop rather than loop
            return;
        Start = Found.End();
        if (Found.Length() == 0) {
            if (Start >= Len)
                break;
            Options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        } else {
            Options = 0;
        }
    }
}

QString TPcreRegEx::Expand(QStringView Replacement, QStringView Subject,
                           const TRegExMatch& Match) const {
    QString Out;
    Out.reserve(Replacement.size());
    const qsizetype Len = Replacement.size();
    auto AppendGroup = [&](int Group) {
        if (Group >= 0 && Match.Matched(Group) && Match.End(Group) >= Match.Start(Group))
            Out += Subject.mid(Match.Start(Group), Match.Length(Group));
    };
    auto IsAsciiDigit = [](QChar C) { return C >= u'0' && C <= u'9'; };
    // One or two digits at I: two when that group exists.
    auto ReadNumber = [&](qsizetype& I) {
        int N = Replacement[I].unicode() - u'0';
        ++I;
        if (I < Len && IsAsciiDigit(Replacement[I])) {
            int Two = N * 10 + (Replacement[I].unicode() - u'0');
            if (Two <= FData->Groups) {
                N = Two;
                ++I;
            }
        }
        return N;
    };

    qsizetype I = 0;
    while (I < Len) {
        const QChar C = Replacement[I];
        if ((C == u'\\' || C == u'$') && I + 1 < Len) {
            const QChar N = Replacement[I + 1];
            if (IsAsciiDigit(N)) {
                ++I;
                AppendGroup(ReadNumber(I));
                continue;
            }
            if (C == u'$' && N == u'{') {
                qsizetype Close = Replacement.indexOf(u'}', I + 2);
                if (Close > I + 2) {
                    QStringView Ref = Replacement.mid(I + 2, Close - I - 2);
                    bool IsNumber = false;
                    int Group = Ref.toInt(&IsNumber);
                    AppendGroup(IsNumber ? Group : GroupNumber(Ref));
                    I = Close + 1;
                    continue;
                }
            }
            if (N == C) { // "$$" or "\\"
                Out += C;
                I += 2;
                continue;
            }
            if (C == u'\\' && (N == u'n' || N == u'r' || N == u't')) {
                Out += N == u'n' ? u'\n' : N == u'r' ? u'\r' : u'\t';
                I += 2;
                continue;
            }
        }
        Out += C;
        ++I;
    }
    return Out;
}

QString TPcreRegEx::Replace(QStringView Subject, QStringView Replacement, int* Count) const {
    QString Out;
    qsizetype Last = 0;
    int N = 0;
    ForEachMatch(Subject, 0, [&](const TRegExMatch& M) {
        Out += Subject.mid(Last, M.Start() - Last);
        Out += Expand(Replacement, Subject, M);
        Last = M.End();
        ++N;
        return true;
    });
    if (Count)
        *Count = N;
    if (N == 0)
        return Subject.toString();
    Out += Subject.mid(Last);
    return Out;
}

int LastPos(const QString& Sub, const QString& Text) {
    if (Sub.isEmpty())
        return 0;
    return int(Text.lastIndexOf(Sub)) + 1;
}

QString ExtractBetween(const QString& StartMarker, const QString& EndMarker, const QString& Text) {
    qsizetype Begin = 0;
    if (!StartMarker.isEmpty()) {
        Begin = Text.indexOf(StartMarker);
        if (Begin < 0)
            return QString();
        Begin += StartMarker.size();
    }
    if (EndMarker.isEmpty())
        return Text.mid(Begin);
    const qsizetype End = Text.indexOf(EndMarker, Begin);
    if (End < 0)
        return QString();
    return Text.mid(Begin, End - Begin);
}

QStringList SplitToArray(const QString& Delimiter, const QString& Text) {
    if (Delimiter.isEmpty())
        return QStringList{Text};
    QStringList Parts;
    qsizetype From = 0;
    for (;;) {
        const qsizetype At = Text.indexOf(Delimiter, From);
        if (At < 0)
            break;
        Parts << Text.mid(From, At - From);
        From = At + Delimiter.size();
    }
    Parts << Text.mid(From);
    return Parts;
}

QStringList SplitByDelimiters(const QStringList& Delimiters, const QString& Text) {
    QStringList Parts;
    // Next occurrence of each delimiter at or after the current position (-2: not looked yet).
    QList<qsizetype> Next(Delimiters.size(), -2);
    qsizetype Pos = 0;
    while (Pos < Text.size()) {
        qsizetype Best = -1;
        qsizetype BestLen = 0;
        for (qsizetype D = 0; D < Delimiters.size(); ++D) {
            const QString& Delim = Delimiters[D];
            if (Delim.isEmpty())
                continue;
            if (Next[D] != -1 && Next[D] < Pos)
                Next[D] = Text.indexOf(Delim, Pos);
            if (Next[D] >= 0 && (Best < 0 || Next[D] < Best)) {
                Best = Next[D];
                BestLen = Delim.size();
            }
        }
        if (Best < 0) {
            Parts << Text.mid(Pos);
            break;
        }
        if (Best > Pos)
            Parts << Text.mid(Pos, Best - Pos);
        Pos = Best + BestLen;
    }
    return Parts;
}

bool InArrayOfString(const QString& Text, const QStringList& Items) {
    return Items.contains(Text, Qt::CaseSensitive);
}

QString EscapeListField(const QString& Text) {
    QString Out = Text;
    Out.replace(u'\\', QStringLiteral("\\\\"));
    Out.replace(u'|', QChar(0x2502));
    return Out;
}

QString RegExReplace(const QString& Text, const QString& Pattern, const QString& Replacement,
                     bool CaseLess) {
    TPcreRegEx RegEx(Pattern, CaseLess);
    return RegEx.Replace(Text, Replacement);
}

QString RegExMatchText(const QString& Text, const QString& Pattern, bool CaseLess) {
    TPcreRegEx RegEx(Pattern, CaseLess);
    TRegExMatch Match;
    if (!RegEx.Match(Text, 0, Match))
        return QString();
    return Match.Text(Text);
}

void RegExMatchAll(const QString& Text, const QString& Pattern, bool CaseLess,
                   QList<QStringList>& Groups, QList<QList<int>>& Offsets) {
    Groups.clear();
    Offsets.clear();
    TPcreRegEx RegEx(Pattern, CaseLess);
    RegEx.ForEachMatch(Text, 0, [&](const TRegExMatch& M) {
        QStringList Texts;
        QList<int> Positions;
        for (int G = 0; G < M.GroupCount(); ++G) {
            Texts << M.Text(Text, G);
            Positions << (M.Matched(G) ? int(M.Start(G)) + 1 : 0);
        }
        Groups << Texts;
        Offsets << Positions;
        return true;
    });
}

QString QuoteRegExChars(const QString& Text) {
    static const QString Special = QStringLiteral("\\[-{}()*+?.^$|#");
    QString Out;
    Out.reserve(Text.size() + 8);
    for (QChar C : Text) {
        if (Special.contains(C))
            Out += u'\\';
        Out += C;
    }
    return Out;
}

QString FuzzyFold(const QString& Text) {
    return Text.toLower().replace(u'\\', u'/');
}

bool FuzzyMatch(const QString& Query, const QString& Path) {
    return FuzzyMatchFolded(FuzzyFold(Query), FuzzyFold(Path));
}

bool FuzzyMatchFolded(QStringView Q, QStringView P) {
    if (Q.isEmpty() || P.isEmpty())
        return false;
    qsizetype At = 0;
    for (QChar C : Q) {
        while (At < P.size() && C != u' ' && P[At] != C)
            ++At;
        if (At >= P.size())
            return false;
        ++At;
    }
    return true;
}

QString VariantToText(const QVariant& Value) {
    if (!Value.isValid() || Value.isNull())
        return QString();
    switch (Value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return Value.toString();
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QString::number(Value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(Value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // The text is read back by programs and stored files, not only shown: the shortest form
        // that reads back to the same value, with "." and no grouping, whatever the locale. A
        // float is written as a float, so 0.1f stays "0.1".
        char Buf[64];
        const std::to_chars_result R =
            Value.typeId() == QMetaType::Float
                ? std::to_chars(Buf, Buf + sizeof(Buf), Value.toFloat())
                : std::to_chars(Buf, Buf + sizeof(Buf), Value.toDouble());
        return R.ec == std::errc() ? QString::fromLatin1(Buf, R.ptr - Buf) : QString();
    }
    default:
        return QString();
    }
}

void OffsetToLineCol(const QStringList& Lines, int Offset, int& Line, int& Column) {
    qsizetype Rest = Offset;
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const qsizetype Width = Lines[I].size() + 2;
        if (Rest < Width) {
            Line = int(I);
            Column = int(Rest);
            return;
        }
        Rest -= Width;
    }
    Line = int(Lines.size()) - 1;
}

namespace {

bool IsVersionNumber(const QString& Part) {
    if (Part.isEmpty())
        return false;
    for (const QChar C : Part)
        if (C < u'0' || C > u'9')
            return false;
    return true;
}

// Two parts of digits by their values, however long: without leading zeros the longer is
// greater, and of equal lengths the text order is the order of the values.
int CompareVersionNumbers(const QString& A, const QString& B) {
    const auto Significant = [](const QString& S) {
        qsizetype I = 0;
        while (I + 1 < S.size() && S[I] == u'0')
            ++I;
        return QStringView(S).mid(I);
    };
    const QStringView X = Significant(A);
    const QStringView Y = Significant(B);
    if (X.size() != Y.size())
        return X.size() < Y.size() ? -1 : 1;
    const int R = X.compare(Y);
    return R == 0 ? 0 : R < 0 ? -1 : 1;
}

} // namespace

int CompareVersionStrings(const QString& A, const QString& B) {
    const QStringList PA = A.split(u'.');
    const QStringList PB = B.split(u'.');
    const qsizetype N = qMax(PA.size(), PB.size());
    for (qsizetype I = 0; I < N; ++I) {
        const QString X = I < PA.size() ? PA[I] : QString();
        const QString Y = I < PB.size() ? PB[I] : QString();
        const int R = IsVersionNumber(X) && IsVersionNumber(Y)
                          ? CompareVersionNumbers(X, Y)
                          : QString::compare(X, Y, Qt::CaseSensitive);
        if (R != 0)
            return R < 0 ? -1 : 1;
    }
    return 0;
}

QString UrlEncodeText(const QString& Text) {
    static const char Hex[] = "0123456789ABCDEF";
    auto Unreserved = [](char C) {
        return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
               C == '-' || C == '.' || C == '_' || C == '~';
    };
    const QByteArray Bytes = Text.toUtf8();
    QString Out;
    Out.reserve(Bytes.size() * 3);
    for (char C : Bytes) {
        if (Unreserved(C)) {
            Out += QLatin1Char(C);
        } else {
            const auto B = static_cast<unsigned char>(C);
            Out += u'%';
            Out += QLatin1Char(Hex[B >> 4]);
            Out += QLatin1Char(Hex[B & 15]);
        }
    }
    return Out;
}
