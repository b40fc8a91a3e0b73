/*
 * Searches, splits, sorts and rewrites QString text, working with 0-based indexes inside and
 * adding 1 where a position is handed out, so that Qt's -1 becomes 0. Both public sorts meet in
 * SortRangeNoCase, which builds lower-cased keys for QuickSort, and that falls back on SortSlice
 * when its depth runs out. ChangeTagCase cuts a document into text and tags and passes each tag
 * through the one-tag functions, which end in CaseTagNames or CaseTagName. The only state kept
 * between calls is a comparison counter for each thread.
 */
#include "foundation/stringsu.h"

#include "foundation/stringprocs.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <vector>

namespace {

// Below 0x20, so that printable ASCII stays printable and surrogates stay surrogates.
constexpr char16_t ScrambleKey = 0x0F;

// Narrower than QChar::isDigit, which also accepts the decimal digits of other scripts.
bool IsAsciiDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}

bool IsLineBreak(QChar C) {
    return C == u'\r' || C == u'\n';
}

// For a CR LF pair this gives the index of the LF, so the text from the result + 1 starts cleanly
// on the next line. FirstLineBreak gives the CR of such a pair, so the text left of it ends
// cleanly.
qsizetype LastLineBreak(QStringView Text) {
    for (qsizetype I = Text.size() - 1; I >= 0; --I)
        if (IsLineBreak(Text[I]))
            return I;
    return -1;
}

qsizetype FirstLineBreak(QStringView Text) {
    for (qsizetype I = 0; I < Text.size(); ++I)
        if (IsLineBreak(Text[I]))
            return I;
    return -1;
}

// Grows for the life of the thread and is not reset by a sort; the cost of one sort is the
// difference between two readings.
thread_local qint64 SortComparisons = 0;

// Items[Low..High] in the order of their keys, by a stable sort: the way out for ranges that
// quick sort keeps splitting badly.
void SortSlice(QStringList& Items, QStringList& Keys, int Low, int High) {
    // Order holds indexes into the whole lists, not offsets from Low: Low 4 and High 6 give 4, 5,
    // 6. Only these indexes move during the sort, so Keys can be read by the comparison
    // throughout.
    std::vector<int> Order(High - Low + 1);
    std::iota(Order.begin(), Order.end(), Low);
    std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
        ++SortComparisons;
        return Keys[A] < Keys[B];
    });
    // Collected in new lists first, because writing straight into Items and Keys would overwrite
    // entries that are still to be read.
    QStringList SortedItems;
    QStringList SortedKeys;
    for (int I : Order) {
        SortedItems << Items[I];
        SortedKeys << Keys[I];
    }
    for (int I = Low; I <= High; ++I) {
        Items[I] = SortedItems[I - Low];
        Keys[I] = SortedKeys[I - Low];
    }
}

// Quick sort with the middle element as pivot. The smaller side is sorted by recursion and the
// larger one by the loop, so the stack stays shallow; inputs that defeat the pivot (an "organ
// pipe" list, say) run out of Depth and finish with SortSlice instead of taking quadratic time.
void QuickSort(QStringList& Items, QStringList& Keys, int Low, int High, int Depth) {
    while (Low < High) {
        // Each split costs one unit of Depth, whether the next range is reached by the loop or by
        // recursion, as the recursive call gets the value already lowered.
        if (Depth-- <= 0) {
            SortSlice(Items, Keys, Low, High);
            return;
        }
        int I = Low;
        int J = High;
        // A copy, since the swaps below may move the pivot's key to another index while it is
        // still being compared with.
        const QString Pivot = Keys[(Low + High) / 2];
        // Both scans stop at keys equal to the pivot, which keeps them inside the range without a
        // bounds check. Afterwards J < I, Low..J holds no key above the pivot and I..High none
        // below it. Keys c, a, b: the pivot is a, entries 0 and 1 change places, and I = 1, J = 0
        // leave c, b to sort.
        do {
            while (++SortComparisons, Keys[I] < Pivot)
                ++I;
            while (++SortComparisons, Keys[J] > Pivot)
                --J;
            // Equality counts too: when both indexes meet on one entry they must still pass each
            // other, or the outer loop would not end.
            if (I <= J) {
                Items.swapItemsAt(I, J);
                Keys.swapItemsAt(I, J);
                ++I;
                --J;
            }
        } while (I <= J);
        if (J - Low < High - I) {
            QuickSort(Items, Keys, Low, J, Depth);
            Low = I;
        } else {
            QuickSort(Items, Keys, I, High, Depth);
            High = J;
        }
    }
}

// Clamps the bounds to the list, so an empty list ends at the Low >= High test. Entries whose keys
// are equal may change their relative order, as QuickSort is not stable.
void SortRangeNoCase(QStringList& Items, int Low, int High) {
    Low = qMax(Low, 0);
    High = qMin(High, int(Items.size()) - 1);
    if (Low >= High)
        return;
    // Keys covers the whole list and not just the range, so that one index serves Items and Keys
    // alike in every swap.
    QStringList Keys;
    Keys.reserve(Items.size());
    for (const QString& S : Items)
        Keys << S.toLower();
    // The limit is twice the bit length of the range size: 1000 entries have bit length 10 and
    // allow 20 nested splits.
    QuickSort(Items, Keys, Low, High, 2 * std::bit_width(unsigned(High - Low + 1)));
}

// The case functions return such a tag untouched, which is how ChangeTagCase can pass every
// "<...>" piece through them without sorting out the kinds.
bool IsServerOrComment(const QString& Tag) {
    return Tag.startsWith(QLatin1String("<!--")) || Tag.startsWith(QLatin1String("<%")) ||
           Tag.startsWith(QLatin1String("<?"));
}

QString ChangeCase(QStringView Text, bool Upper) {
    return Upper ? Text.toString().toUpper() : Text.toString().toLower();
}

// Names change case; values after "=" (double-quoted, single-quoted or bare) stay as written.
QString CaseTagNames(const QString& Tag, bool Upper) {
    if (IsServerOrComment(Tag))
        return Tag;
    const QStringView T = Tag;
    const qsizetype N = T.size();
    QString Out;
    Out.reserve(N);
    qsizetype I = 0;
    while (I < N) {
        // Each round takes the text up to and including "=" as names, then one value as it stands.
        // Lower-casing <A HREF="X" Title=Y> changes <A HREF= and copies "X", changes the text
        // through Title= and copies Y, then finds no further "=" and changes the last ">".
        const qsizetype Eq = T.indexOf(u'=', I);
        if (Eq < 0) {
            Out += ChangeCase(T.mid(I), Upper);
            break;
        }
        Out += ChangeCase(T.mid(I, Eq + 1 - I), Upper);
        I = Eq + 1;
        while (I < N && T[I].isSpace())
            Out += T[I++];
        if (I < N && (T[I] == u'"' || T[I] == u'\'')) {
            const qsizetype Close = T.indexOf(T[I], I + 1);
            // A quote that is never closed makes the rest of the tag part of the value, so it
            // keeps its case.
            const qsizetype Stop = Close < 0 ? N : Close + 1;
            Out += T.mid(I, Stop - I);
            I = Stop;
        } else {
            // A bare value runs to white space or ">", so a further "=" inside it, as in
            // HREF=a?B=C, does not start a new name.
            const qsizetype Start = I;
            while (I < N && !T[I].isSpace() && T[I] != u'>')
                ++I;
            Out += T.mid(Start, I - Start);
        }
    }
    return Out;
}

QString CaseTagName(const QString& Tag, bool Upper) {
    if (IsServerOrComment(Tag))
        return Tag;
    qsizetype Space = 0;
    while (Space < Tag.size() && !Tag[Space].isSpace())
        ++Space;
    // Without white space the whole tag counts as its name, closing ">" included.
    if (Space >= Tag.size())
        return ChangeCase(Tag, Upper);
    return ChangeCase(QStringView(Tag).left(Space + 1), Upper) + Tag.mid(Space + 1);
}

} // namespace

int CountSubStr(const QString& Sub, const QString& Text) {
    // An empty Sub would be found at From again and again without moving it, and the loop would
    // not end.
    if (Sub.isEmpty())
        return 0;
    int Count = 0;
    qsizetype From = 0;
    for (;;) {
        const qsizetype At = Text.indexOf(Sub, From);
        if (At < 0)
            return Count;
        ++Count;
        // Continues behind the whole match, so "aa" is counted twice in "aaaa", at 0 and 2.
        From = At + Sub.size();
    }
}

int LastPosOf(const QString& Sub, const QString& Text) {
    return LastPos(Sub, Text);
}

int LastPosBefore(const QString& Text, const QString& Sub, int Offset) {
    if (Sub.isEmpty() || Offset <= 0)
        return 0;
    // Searched in the whole text from the last start that still ends within Offset: a search
    // in a view cut at Offset may find a one-character Sub standing just past the cut.
    const qsizetype From = std::min<qsizetype>(Offset, Text.size()) - Sub.size();
    // A negative From has to be caught here, because lastIndexOf counts such a start from the end
    // of the text. "bc" in "abcabc" with Offset 5 gives From 3, finds index 1 and returns 2.
    return From < 0 ? 0 : int(Text.lastIndexOf(Sub, From)) + 1;
}

int TextPosFrom(const QString& Text, const QString& Sub, int Start) {
    if (Sub.isEmpty())
        return 0;
    return int(Text.indexOf(Sub, qMax(Start, 1) - 1)) + 1;
}

QString LeadingWordChars(const QString& Text) {
    qsizetype I = 0;
    while (I < Text.size() && (Text[I] == u' ' || Text[I] == u'\t'))
        ++I;
    return Text.left(I);
}

QString ReverseText(const QString& Text) {
    const qsizetype N = Text.size();
    // May stay uninitialized because the loop writes every unit exactly once, a pair filling two
    // places.
    QString Out(N, Qt::Uninitialized);
    QChar* D = Out.data();
    for (qsizetype I = 0; I < N; ++I) {
        if (Text[I].isHighSurrogate() && I + 1 < N && Text[I + 1].isLowSurrogate()) {
            // The pair is written in its old order, high half first. For "a" followed by a pair, N
            // is 3: "a" goes to 2 and the halves go to 0 and 1.
            D[N - I - 2] = Text[I];
            D[N - I - 1] = Text[I + 1];
            ++I;
        } else {
            D[N - I - 1] = Text[I];
        }
    }
    return Out;
}

QStringList SplitByChar(const QString& Text, QChar Delimiter) {
    QStringList Parts;
    qsizetype Start = 0;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (Text[I] == Delimiter) {
            Parts << Text.mid(Start, I - Start);
            Start = I + 1;
        }
    }
    // "a;;b;" split at ";" gives "a", "" and "b"; empty Text gives an empty list.
    if (Start < Text.size())
        Parts << Text.mid(Start);
    return Parts;
}

QStringList SplitByString(const QString& Text, const QString& Delimiter) {
    return SplitToArray(Delimiter, Text);
}

QString JoinStringArray(const QStringList& Parts, const QString& Separator) {
    return Parts.join(Separator);
}

bool InStringArray(const QStringList& Parts, const QString& Text) {
    return InArrayOfString(Text, Parts);
}

qint64 StringSortComparisons() {
    return SortComparisons;
}

void SortStringArray(QStringList& Parts, int Low, int High) {
    if (High == -1)
        return;
    SortRangeNoCase(Parts, Low, High);
}

void SortStringListNoCase(QStringList& List, int Low, int High) {
    if (List.size() <= 1)
        return;
    SortRangeNoCase(List, Low, High);
}

std::bitset<256> BuildCaselessCharSet() {
    std::bitset<256> Set;
    // U is wider than 16 bits because a char16_t could never reach 0x10000 and the loop would run
    // forever.
    for (char32_t U = 0; U < 0x10000; ++U)
        if (QChar::toUpper(U) != QChar::toLower(U))
            Set.set(U & 0xFF);
    for (int D = '0'; D <= '9'; ++D)
        Set.set(D);
    return Set;
}

QString ScrambleText(const QString& Text) {
    // "AB" is reversed to "BA" and becomes "MN" (0x42 to 0x4D, 0x41 to 0x4E); a second call
    // reverses that to "NM" and gives "AB" again.
    QString Out = ReverseText(Text);
    for (QChar& C : Out)
        C = QChar(char16_t(C.unicode() ^ ScrambleKey));
    return Out;
}

QString LineSnippetAt(const QString& Text, int Offset) {
    // The first Offset characters include the one at Offset, so an Offset on a line break selects
    // the line after it. The clamp matters because left() takes a negative length as the whole
    // text. "ab\ncd\nef" with Offset 5 cuts at index 2 and gives "cd".
    const qsizetype Cut = LastLineBreak(QStringView(Text).left(qMax(Offset, 0)));
    QString Rest = Cut >= 0 ? Text.mid(Cut + 1) : QStringLiteral("...") + Text;
    const qsizetype End = FirstLineBreak(Rest);
    if (End >= 0)
        Rest.truncate(End);
    else
        Rest += QLatin1String("...");
    return Rest;
}

QString TrimToLine(const QString& Text, int Offset, bool NoLeadingDots, bool NoTrailingDots,
                   int Mode) {
    // Offset and NoLeadingDots count only in this mode, and line breaks behind Offset stay in the
    // result; NoTrailingDots counts only in the other one.
    if (Mode == 1) {
        const qsizetype Cut = LastLineBreak(QStringView(Text).left(qMax(Offset, 0)));
        if (Cut >= 0)
            return Text.mid(Cut + 1);
        if (!Text.isEmpty() && !NoLeadingDots)
            return QStringLiteral("...") + Text;
        return Text;
    }
    const qsizetype End = FirstLineBreak(Text);
    if (End >= 0)
        return Text.left(End);
    if (!Text.isEmpty() && !NoTrailingDots)
        return Text + QLatin1String("...");
    return Text;
}

QString ChangeTagCase(const QString& Text, bool Upper, bool TagNamesOnly) {
    auto Change = [&](const QString& Tag) {
        if (TagNamesOnly)
            return Upper ? UpperCaseTagName(Tag) : LowerCaseTagName(Tag);
        return Upper ? UpperCaseTagNames(Tag) : LowerCaseTagNames(Tag);
    };
    const qsizetype N = Text.size();
    QString Out;
    Out.reserve(N);
    qsizetype I = 0;
    bool InScript = false;
    while (I < N) {
        qsizetype Lt;
        if (InScript) {
            // Script text may hold "<" of its own; only its end tag closes the block.
            Lt = Text.indexOf(QLatin1String("</script"), I, Qt::CaseInsensitive);
            InScript = false;
        } else {
            Lt = Text.indexOf(u'<', I);
        }
        // Also reached when a script block has no end tag: its contents are then copied unchanged
        // to the end.
        if (Lt < 0) {
            Out += QStringView(Text).mid(I);
            break;
        }
        Out += QStringView(Text).mid(I, Lt - I);
        const QStringView Rest = QStringView(Text).mid(Lt);
        // An unclosed block or tag runs to the end of the text (a PHP file without "?>").
        auto EndAfter = [&](QStringView Close, qsizetype From) {
            // From lies behind the opening mark, so its characters cannot serve as part of the
            // closing one: the "?" of "<?>" does not close it.
            const qsizetype At = Text.indexOf(Close, From);
            return At < 0 ? N : At + Close.size();
        };
        qsizetype End;
        // The special openers are tested before the plain tag, because a ">" inside them, as in <%
        // if a > b %>, must not end the piece.
        if (Rest.startsWith(u"<?"))
            End = EndAfter(u"?>", Lt + 2);
        else if (Rest.startsWith(u"<%"))
            End = EndAfter(u"%>", Lt + 2);
        else if (Rest.startsWith(u"<!--"))
            End = EndAfter(u"-->", Lt + 4);
        else
            End = EndAfter(u">", Lt + 1);
        const QString Tag = Text.mid(Lt, End - Lt);
        Out += Change(Tag);
        if (Tag.startsWith(QLatin1String("<script"), Qt::CaseInsensitive))
            InScript = true;
        I = End;
    }
    return Out;
}

QString UpperCaseTagNames(const QString& Tag) {
    return CaseTagNames(Tag, true);
}

QString LowerCaseTagNames(const QString& Tag) {
    return CaseTagNames(Tag, false);
}

QString UpperCaseTagName(const QString& Tag) {
    return CaseTagName(Tag, true);
}

QString LowerCaseTagName(const QString& Tag) {
    return CaseTagName(Tag, false);
}

// Starts with a blank and expects a tag that is still open, so CloseTag has to come after the last
// attribute.
void AddAttr(QString& Tag, const QString& Name, const QString& Value) {
    Tag += u' ' + Name + QLatin1String("=\"") + Value + u'"';
}

void AddAttrIfSet(QString& Tag, const QString& Name, const QString& Value) {
    if (!Value.isEmpty())
        AddAttr(Tag, Name, Value);
}

void AddAttrTo(QString& Primary, QString& Secondary, bool UseSecondary, const QString& Name,
               const QString& Value) {
    // An empty Value is still written, as Name="", unlike in AddAttrIfSet.
    AddAttr(UseSecondary || Value.isEmpty() ? Secondary : Primary, Name, Value);
}

void CloseTag(QString& Tag, bool Xhtml) {
    Tag += Xhtml ? QLatin1String(" />") : QLatin1String(">");
}

void PopAttribute(QString& List, QString& Name, QString& Value) {
    Name.clear();
    Value.clear();
    const qsizetype End = List.indexOf(QLatin1String("\r\n"));
    if (End < 0)
        return;
    const QString Line = List.left(End);
    List.remove(0, End + 2);
    // Only the first "=" divides the line, so "a=b=c" gives the name "a" and the value "b=c".
    const qsizetype Eq = Line.indexOf(u'=');
    if (Eq < 0) {
        Name = Line;
        return;
    }
    Name = Line.left(Eq);
    Value = Line.mid(Eq + 1);
    // With "=x" as the line, Name becomes the placeholder if more of the list follows and stays
    // empty if this was the last line.
    if (Name.isEmpty() && !List.isEmpty())
        Name = QStringLiteral("*unknown*");
}

QString EscapePhpString(const QString& Text) {
    QString Out = Text;
    // Backslashes go first; done later, this step would double the ones added before quotes and
    // dollar signs.
    Out.replace(u'\\', QLatin1String("\\\\"));
    Out.replace(u'"', QLatin1String("\\\""));
    Out.replace(u'$', QLatin1String("\\$"));
    return Out;
}

int HtmlColorToColor(const QString& Text) {
    constexpr int White = 0xFFFFFF;
    QString Hex = Text.startsWith(u'#') ? Text.mid(1) : Text;
    // Each digit is doubled: "#F80" becomes "FF8800" and ends as 0x0088FF, with red in the lowest
    // byte. Lengths of 4 and 5 fall through to white.
    if (Hex.size() == 3)
        Hex = QString(2, Hex[0]) + QString(2, Hex[1]) + QString(2, Hex[2]);
    // Only the first six digits count: "#RRGGBBAA" gives its colour without the alpha.
    if (Hex.size() < 6)
        return White;
    Hex.truncate(6);
    for (QChar C : Hex)
        if (!IsAsciiDigit(C) && !(C >= u'a' && C <= u'f') && !(C >= u'A' && C <= u'F'))
            return White;
    // The loop above has admitted six hex digits only, so the conversion cannot fail and needs no
    // success flag.
    const uint Rgb = Hex.toUInt(nullptr, 16);
    const uint R = (Rgb >> 16) & 0xFF;
    const uint G = (Rgb >> 8) & 0xFF;
    const uint B = Rgb & 0xFF;
    return int(R | (G << 8) | (B << 16));
}

QString ExtractNumber(const QString& Text) {
    QString Out;
    // Characters are dropped one by one and do not end the number: "-1.5px" gives "-15".
    for (qsizetype I = 0; I < Text.size(); ++I)
        if (IsAsciiDigit(Text[I]) || (I == 0 && Text[I] == u'-'))
            Out += Text[I];
    return Out;
}

QString ExtractUnit(const QString& Text) {
    // "-1.5 em" gives "em" and "auto" comes back whole. A leading blank stops the scan at once, so
    // " 12px" gives "12px".
    qsizetype I = Text.startsWith(u'-') ? 1 : 0;
    while (I < Text.size() && (IsAsciiDigit(Text[I]) || Text[I] == u'.'))
        ++I;
    return Text.mid(I).trimmed();
}

bool IsNumeric(const QString& Text) {
    // The place of "-" is not checked: "1-2" passes, while "1.5" does not.
    for (QChar C : Text)
        if (!IsAsciiDigit(C) && C != u'-')
            return false;
    return true;
}

int FilterIndexOf(const QString& Ext, const QString& Filter) {
    const QStringList Fields = Filter.split(u'|');
    // Descriptions sit at even fields and masks at odd ones; a last description without a mask is
    // ignored. In "PHP|*.php|All|*", "php" gives 1 and an empty Ext gives 2.
    const int Entries = int(Fields.size() / 2);
    for (int E = 0; E < Entries; ++E) {
        const QString& Mask = Fields[2 * E + 1];
        // A case-sensitive substring test, so "htm" also matches the mask "*.html".
        if (Ext.isEmpty() ? Mask.size() == 1 : Mask.contains(Ext))
            return E + 1;
    }
    // An empty Filter still splits into one field, which makes no entry; qMax keeps the result at
    // 1 then.
    return Ext.isEmpty() ? qMax(Entries, 1) : 1;
}

void MinTextPoint(const QPoint& A, const QPoint& B, QPoint& R) {
    // TextPointLess(A, B) is true when B comes first, the reverse of the usual reading, so B is
    // the smaller point in that case. R may be A or B itself, as it is written after the
    // comparison.
    R = TextPointLess(A, B) ? B : A;
}

void MaxTextPoint(const QPoint& A, const QPoint& B, QPoint& R) {
    R = TextPointLess(A, B) ? A : B;
}

bool SameTextPoint(const QPoint& A, const QPoint& B) {
    return A == B;
}

bool TextPointLess(const QPoint& A, const QPoint& B) {
    return B.y() < A.y() || (B.y() == A.y() && B.x() < A.x());
}

bool IsValidTextPoint(const QPoint& P) {
    return P.x() >= 0 && P.y() >= 0;
}
