/*
 * Small helpers that keep no state apart from four character sets, each built on first use and
 * then shared by reference. The trims and character filters test single characters against those
 * sets through IsCharInSet. Text positions handed to callers count from 1 with 0 for "not found",
 * while the loops inside count from 0. The encoding test works in two stages: IsStreamTextUnicode
 * looks for a byte-order mark, and without one passes a sample to IsTextUtf16, which judges by
 * where the zero bytes fall.
 */
#include "editor/model/easyutils.h"

#include <QDir>

// ---- character sets ---------------------------------------------------------------------------

TEasyCharSet EasyCharSet(QStringView Chars) {
    TEasyCharSet set;
    // Characters above 255 must be skipped, since bitset::set throws for a position outside the
    // set. Duplicates do no harm.
    for (QChar c : Chars)
        if (c.unicode() <= 255)
            set.set(c.unicode());
    return set;
}

namespace {

TEasyCharSet MakeWordChars() {
    TEasyCharSet set;
    // The test rejects everything from 128 up, so the upper half of the set stays clear without
    // being visited.
    for (int c = 0; c < 128; ++c)
        set.set(c, EasyIsWordChar(char16_t(c)));
    return set;
}

TEasyCharSet MakeRange(std::initializer_list<std::pair<int, int>> Ranges) {
    TEasyCharSet set;
    // Both ends of a pair belong to the range: {33, 38} sets six codes and leaves 39 out.
    for (auto [from, to] : Ranges)
        for (int c = from; c <= to; ++c)
            set.set(c);
    return set;
}

} // namespace

const TEasyCharSet& EasyWordChars() {
    // A function-local static is built at the first call, so other static objects can use the set
    // during program start whatever the order of initialisation.
    static const TEasyCharSet set = MakeWordChars();
    return set;
}

const TEasyCharSet& EasyBlanks() {
    static const TEasyCharSet set = MakeRange({{1, 32}});
    return set;
}

const TEasyCharSet& EasyPunctuation() {
    static const TEasyCharSet set = MakeRange({{33, 38}, {40, 47}, {58, 64}, {91, 94}, {123, 125}});
    return set;
}

const TEasyCharSet& EasyUrlChars() {
    static const TEasyCharSet set = EasyCharSet(u"%&-./:=?@~") | EasyWordChars();
    return set;
}

// ---- integers and rectangles ------------------------------------------------------------------

void SwapRectCorners(QRect& R) {
    int x1, y1, x2, y2;
    R.getCoords(&x1, &y1, &x2, &y2);
    // The corners are exchanged without normalising. (0,0)-(9,9) becomes left 9, right 0, with a
    // width of -8; a second call restores it.
    R.setCoords(x2, y2, x1, y1);
}

bool IsZeroRect(const QRect& R) {
    int x1, y1, x2, y2;
    // QRect's right and bottom are inclusive, so the rectangle that passes is the one-by-one
    // square at the origin. A default QRect() has right and bottom -1 and fails.
    R.getCoords(&x1, &y1, &x2, &y2);
    return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0;
}

// ---- text -------------------------------------------------------------------------------------

int PosFrom(const QString& Sub, const QString& S, int Offset) {
    if (Sub.isEmpty())
        return 0;
    const qsizetype from = std::max(Offset, 1) - 1;
    if (from >= S.size())
        return 0;
    // indexOf gives -1 for "absent", which the + 1 turns into 0. For "bc" in "abcabc" with Offset
    // 3 the search starts at index 2, finds index 4 and returns 5.
    return int(S.indexOf(Sub, from)) + 1;
}

int LastPosFrom(const QString& Sub, const QString& S, int Offset) {
    if (Sub.isEmpty() || Sub.size() > S.size())
        return 0;
    // Sub cannot start later than this and still fit. The check for start < 1 has to precede the
    // search, because lastIndexOf takes a negative start as counted from the end: Offset 0 would
    // search the whole text.
    const qsizetype start = std::min<qsizetype>(Offset, S.size() - Sub.size() + 1);
    if (start < 1)
        return 0;
    return int(S.lastIndexOf(Sub, start - 1)) + 1;
}

int CompareTextFast(QStringView S1, const QChar* P2, int Len2) {
    const int len1 = int(S1.size());
    const int n = std::min(len1, Len2);
    const QChar* p1 = S1.data();
    for (int i = 0; i < n; ++i) {
        const char16_t a = p1[i].unicode();
        const char16_t b = P2[i].unicode();
        // Folding is done only for pairs that differ, which keeps the common equal case cheap.
        // Because letters fold upwards, "_" (95) sorts after them, and a list searched with this
        // comparison must be sorted in that same order.
        if (a != b) {
            const char16_t fa = EasyFoldAscii(a);
            const char16_t fb = EasyFoldAscii(b);
            if (fa != fb)
                return int(fa) - int(fb);
        }
    }
    // Only the sign carries meaning: "if" against "ifdef" gives 2 - 5 = -3.
    return len1 - Len2;
}

int CompareStrFast(QStringView S1, const QChar* P2, int Len2) {
    const int len1 = int(S1.size());
    const int n = std::min(len1, Len2);
    const QChar* p1 = S1.data();
    for (int i = 0; i < n; ++i)
        if (p1[i] != P2[i])
            return int(p1[i].unicode()) - int(P2[i].unicode());
    return len1 - Len2;
}

void FillWords(quint16 Value, QChar* Dest, int Count) {
    // A negative Count is raised to 0, as std::fill must not get an end before its start. Dest
    // needs room for Count characters.
    std::fill(Dest, Dest + std::max(Count, 0), QChar(Value));
}

QString RemoveTrailingLineBreak(const QString& S) {
    qsizetype n = S.size();
    // Two steps are enough for one CR LF, but the characters are not checked as a pair, so "a\n\n"
    // also becomes "a".
    for (int k = 0; k < 2 && n > 0 && (S[n - 1] == u'\r' || S[n - 1] == u'\n'); ++k)
        --n;
    return S.left(n);
}

QStringList SplitAtLineBreaks(const QString& S) {
    QStringList out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S[i];
        if (c != u'\r' && c != u'\n')
            continue;
        out << S.mid(from, i - from);
        // CR LF counts as one break, so the LF is stepped over; otherwise "a\r\nb" would gain an
        // empty line in the middle. LF CR remains two breaks.
        if (c == u'\r' && i + 1 < S.size() && S[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    out << S.mid(from);
    return out;
}

void PadRight(QString& S, int Len) {
    if (S.size() < Len)
        S.append(QString(Len - S.size(), QLatin1Char(' ')));
}

int FirstNonBlankPos(const QString& S) {
    for (int i = 0; i < S.size(); ++i)
        if (!IsCharInSet(S[i], EasyBlanks()))
            return i + 1;
    return int(S.size()) + 1;
}

QString RemoveChars(const QString& S, const TEasyCharSet& Set) {
    QString result;
    result.reserve(S.size());
    for (QChar c : S)
        if (!IsCharInSet(c, Set))
            result.append(c);
    return result;
}

QString TrimPunctuation(const QString& S) {
    auto trimmed = [](QChar c) {
        // The test below 33 also takes in code 0, which EasyBlanks() lacks, and the apostrophe is
        // named because EasyPunctuation() leaves it out. So " (foo_)," is cut to "foo_": the
        // underscore is in neither group and stops the trim.
        return c.unicode() < 33 || c == u'\'' || IsCharInSet(c, EasyPunctuation());
    };
    qsizetype a = 0;
    qsizetype b = S.size();
    while (a < b && trimmed(S[a]))
        ++a;
    // The bound b > a keeps the ends from crossing when everything is trimmed; the result is then
    // empty.
    while (b > a && trimmed(S[b - 1]))
        --b;
    return S.mid(a, b - a);
}

QString TrimTrailingBlanks(const QString& S) {
    qsizetype n = S.size();
    while (n > 0 && IsTrailingBlank(S[n - 1]))
        --n;
    return S.left(n);
}

QString Unquote(const QString& S) {
    auto quote = [](QChar c) { return c == u'\'' || c == u'"'; };
    if (S.isEmpty() || !quote(S.front()) || !quote(S.back()))
        return S;
    // A lone quote character is both front and back, and gives an empty string.
    return S.size() < 2 ? QString() : S.mid(1, S.size() - 2);
}

QString AddTrailingBackslash(const QString& S) {
    if (S.isEmpty() || S.endsWith(QLatin1Char('/')))
        return S;
    return S + QLatin1Char('/');
}

QString GetTempDirectory() {
    QString path = QDir::tempPath();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// ---- mail addresses and URLs ------------------------------------------------------------------

bool IsMailAddress(const QString& S) {
    // The prefix alone decides; what follows it is not examined.
    if (S.startsWith(QLatin1String("MAILTO:"), Qt::CaseInsensitive))
        return true;
    const qsizetype at = S.indexOf(QLatin1Char('@'));
    if (at < 0 || S.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return false;
    if (S.lastIndexOf(QLatin1Char('.')) < at || at == S.size() - 1)
        return false;
    const char16_t c = S[at + 1].unicode();
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool HasUrlPrefix(const QString& S) {
    static const char* const prefixes[] = {"WWW.",      "HTTP://", "HTTPS://",
                                           "GOPHER://", "FTP://",  "FILE://"};
    for (const char* p : prefixes)
        if (S.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

bool IsUrl(const QString& S) {
    return IsMailAddress(S) || HasUrlPrefix(S);
}

// ---- encodings --------------------------------------------------------------------------------

// UTF-16 without a byte-order mark. The sample is read as 16-bit units (an odd last byte is left
// out). Plain 8-bit text never holds a zero byte, while UTF-16 text of Latin script holds one in
// the high byte of most units; that zero is the low (even) byte of the pair in big-endian and
// the odd byte in little-endian text. So:
//   - a zero byte must occur, and the zeros must sit on one side: for little-endian at least a
//     quarter of the units have a zero high byte and fewer than a quarter as many have a zero
//     low byte (mirrored for big-endian);
//   - read that way, no unit may be U+0000, nor the reversed mark U+FFFE (text whose bytes are
//     the other way round) nor U+FFFF, and surrogates must pair (a high surrogate may end the
//     sample, which may have cut the pair).
// Text in scripts without Latin characters and without a mark is not recognised.
bool IsTextUtf16(const QByteArray& Sample, bool& BigEndian) {
    // Stays false on every failure; the order found is stored only once all units have passed.
    BigEndian = false;
    const qsizetype n = Sample.size() / 2;
    if (n == 0)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(Sample.constData());
    qsizetype zeroEven = 0;
    qsizetype zeroOdd = 0;
    for (qsizetype i = 0; i < n; ++i) {
        zeroEven += b[2 * i] == 0;
        zeroOdd += b[2 * i + 1] == 0;
    }
    bool big;
    // "Hello" in little-endian form has n = 5, zeroOdd = 5 and zeroEven = 0: 20 >= 5 and 0 < 5, so
    // it passes. A sample of nothing but zeros has equal counts and fails both branches.
    if (zeroOdd * 4 >= n && zeroEven * 4 < zeroOdd)
        big = false;
    else if (zeroEven * 4 >= n && zeroOdd * 4 < zeroEven)
        big = true;
    else
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u =
            big ? char16_t(b[2 * i] << 8 | b[2 * i + 1]) : char16_t(b[2 * i + 1] << 8 | b[2 * i]);
        if (u == 0 || u == 0xFFFE || u == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 == n)
                break;
            // The check above guarantees another whole unit, so these two bytes lie inside the
            // sample.
            const char16_t next = big ? char16_t(b[2 * i + 2] << 8 | b[2 * i + 3])
                                      : char16_t(b[2 * i + 3] << 8 | b[2 * i + 2]);
            if (!QChar::isLowSurrogate(next))
                return false;
            // The low half has been checked with its partner; visited by itself it would be
            // refused as unpaired.
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
    }
    BigEndian = big;
    return true;
}

bool IsStreamTextUnicode(QIODevice& Stream, quint16& BOM) {
    BOM = 0;
    // The stream must be seekable, because the sample is taken again from this position and the
    // caller gets it back there.
    const qint64 start = Stream.pos();
    const QByteArray head = Stream.read(2);
    if (head.isEmpty())
        return false;
    // The uchar casts prevent sign extension. The bytes FF FE give 0xFF | 0xFE << 8 = 0xFEFF. A
    // one-byte stream leaves just that byte in BOM and later fails for want of a full unit.
    BOM = quint16(uchar(head[0]));
    if (head.size() == 2)
        BOM |= quint16(uchar(head[1])) << 8;
    if (BOM == 0xFEFF || BOM == 0xFFFE)
        return true;
    Stream.seek(start);
    const QByteArray sample = Stream.read(256);
    Stream.seek(start);
    bool big = false;
    if (!IsTextUtf16(sample, big))
        return false;
    // Little-endian text without a mark keeps its first two bytes in BOM, for example 0x0048 for
    // "H", so callers need the return value as well.
    if (big)
        BOM = 0xFFFE;
    return true;
}

// ---- hexadecimal text -------------------------------------------------------------------------

QString BytesToHex(const QByteArray& S) {
    return QString::fromLatin1(S.toHex().toUpper());
}

QByteArray HexToBytes(const QString& S) {
    auto digit = [](QChar c) {
        const int u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        // Upper-case letters arrive here: "A" is 65, giving 10.
        return u - 55;
    };
    QByteArray result;
    result.reserve(S.size() / 2);
    // Testing i + 1 drops an odd last digit. "4F" gives (4 << 4) + 15 = 79.
    for (qsizetype i = 0; i + 1 < S.size(); i += 2)
        result.append(char((digit(S[i]) << 4) + digit(S[i + 1])));
    return result;
}
