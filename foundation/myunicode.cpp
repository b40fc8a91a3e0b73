#include "foundation/myunicode.h"

#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Large buffers that are filled at once (a file read whole, its decoded text) are asked to live
// on huge pages: touching fresh memory page by page costs more than the decoding itself on
// machines with slow page faults, and a 2 MiB page takes one fault instead of 512.
void AdviseHugePages(void* Data, qint64 Size) {
    constexpr quintptr Huge = quintptr(2) << 20;
    if (Size < qint64(8 * Huge))
        return;
    const quintptr First = (quintptr(Data) + Huge - 1) & ~(Huge - 1);
    const quintptr Last = (quintptr(Data) + quintptr(Size)) & ~(Huge - 1);
    if (Last > First)
        ::madvise(reinterpret_cast<void*>(First), Last - First, MADV_HUGEPAGE);
}

// Undefined bytes of a legacy page become private-use characters U+F700 + byte so that they
// survive a load and save unchanged.
constexpr char16_t KeepByteBase = 0xF700;

// An iconv descriptor that closes itself.
class TIconv {
public:
    TIconv(const char* To, const char* From) : FCd(iconv_open(To, From)) {}
    ~TIconv() {
        if (Valid())
            iconv_close(FCd);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FCd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return FCd; }

private:
    iconv_t FCd;
};

// What goes to the output for an input sequence iconv refuses: the bytes written in its place
// and how many input bytes it uses up.
struct TIconvSubstitute {
    QByteArray Written;
    size_t Skip;
};

// Converts Input with iconv from one encoding to another. Every sequence iconv refuses (EILSEQ,
// or EINVAL for one cut off at the end) is replaced by what Substitute(At, Left) returns, so the
// conversion always reaches the end. Throws std::runtime_error naming Page when iconv cannot
// convert between the two.
template <class TSubstitute>
QByteArray IconvConvert(const char* To, const char* From, const QByteArray& Page,
                        QByteArrayView Input, TSubstitute Substitute) {
    TIconv Cd(To, From);
    if (!Cd.Valid())
        throw std::runtime_error("iconv failed for " + Page.toStdString());
    QByteArray Out(Input.size() * 2 + 64, Qt::Uninitialized);
    char* InP = const_cast<char*>(Input.data());
    size_t InLeft = size_t(Input.size());
    char* OutP = Out.data();
    size_t OutLeft = size_t(Out.size());
    auto Grow = [&] {
        const qsizetype Used = OutP - Out.data();
        Out.resize(Out.size() * 2);
        OutP = Out.data() + Used;
        OutLeft = size_t(Out.size() - Used);
    };
    while (InLeft > 0) {
        if (iconv(Cd.Get(), &InP, &InLeft, &OutP, &OutLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            Grow();
            continue;
        }
        const TIconvSubstitute S = Substitute(static_cast<const char*>(InP), InLeft);
        while (OutLeft < size_t(S.Written.size()))
            Grow();
        memcpy(OutP, S.Written.constData(), size_t(S.Written.size()));
        OutP += S.Written.size();
        OutLeft -= size_t(S.Written.size());
        const size_t Skip = qMin(S.Skip, InLeft);
        InP += Skip;
        InLeft -= Skip;
    }
    while (iconv(Cd.Get(), nullptr, nullptr, &OutP, &OutLeft) == size_t(-1) && errno == E2BIG)
        Grow();
    Out.resize(OutP - Out.data());
    return Out;
}

QByteArray ToUtf16Le(QStringView Text) {
    QByteArray Out(Text.size() * 2, Qt::Uninitialized);
    char* P = Out.data();
    for (QChar C : Text) {
        *P++ = char(C.unicode() & 0xFF);
        *P++ = char(C.unicode() >> 8);
    }
    return Out;
}

// A string of Units code units to be filled at once.
QString NewText(qsizetype Units) {
    QString Text(Units, Qt::Uninitialized);
    AdviseHugePages(Text.data(), Units * qint64(sizeof(QChar)));
    return Text;
}

char16_t* UnitsOf(QString& Text) {
    return reinterpret_cast<char16_t*>(Text.data());
}

// Copies Units UTF-16 code units from bytes in either order, as they are: surrogates, paired or
// not, are units like any other. Little-endian is the machine's own order, a plain copy.
void CopyUtf16Units(const char* Data, qsizetype Units, bool BigEndian, char16_t* D) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the units are copied in the machine's order");
    if (!BigEndian) {
        if (Units > 0) // an empty view may have no data at all
            memcpy(D, Data, size_t(Units) * 2);
        return;
    }
    qsizetype I = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a unit's two bytes swap places by two shifts.
    for (; I + 8 <= Units; I += 8) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + 2 * I));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D + I),
                         _mm_or_si128(_mm_slli_epi16(V, 8), _mm_srli_epi16(V, 8)));
    }
#endif
    const auto* B = reinterpret_cast<const uchar*>(Data);
    for (; I < Units; ++I)
        D[I] = char16_t((B[2 * I] << 8) | B[2 * I + 1]);
}

QString FromUtf16Bytes(const char* Data, qsizetype Units, bool BigEndian) {
    QString Out = NewText(Units);
    CopyUtf16Units(Data, Units, BigEndian, UnitsOf(Out));
    return Out;
}

// Decodes N bytes of a single-byte page through its table into D. Text in these pages is mostly
// ASCII: where the page keeps ASCII as it is, a block of 64 ASCII bytes is widened at once, and
// every other block goes through the table. Both inner loops have a fixed count, which the
// compiler unrolls and (the widening) vectorises: a quarter faster than a loop byte by byte on
// accented text, three times as fast on ASCII.
void DecodeByTable(const char16_t* __restrict Table, bool AsciiSame, const uchar* __restrict S,
                   qsizetype N, char16_t* __restrict D) {
    constexpr qsizetype Block = 64;
    constexpr quint64 HighBits = 0x8080808080808080ULL;
    qsizetype I = 0;
    for (; I + Block <= N; I += Block) {
        quint64 High = 0;
        for (qsizetype K = 0; K < Block; K += 8) {
            quint64 Word;
            memcpy(&Word, S + I + K, sizeof Word);
            High |= Word;
        }
        if (AsciiSame && (High & HighBits) == 0) {
            for (qsizetype K = 0; K < Block; ++K)
                D[I + K] = S[I + K];
        } else {
            for (qsizetype K = 0; K < Block; ++K)
                D[I + K] = Table[S[I + K]];
        }
    }
    for (; I < N; ++I)
        D[I] = Table[S[I]];
}

// Writes the 16 bytes at S widened to D and tells how many of them, from the first, are ASCII
// (units written for the others are garbage, to be written again by the caller).
inline int WidenAscii16(const uchar* S, char16_t* D) {
#if defined(__SSE2__)
    const __m128i Zero = _mm_setzero_si128();
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D), _mm_unpacklo_epi8(V, Zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + 8), _mm_unpackhi_epi8(V, Zero));
    const unsigned High = unsigned(_mm_movemask_epi8(V));
    return High ? std::countr_zero(High) : 16;
#else
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the first byte is the lowest of a word");
    constexpr quint64 HighBits = 0x8080808080808080ULL;
    quint64 A, B;
    memcpy(&A, S, 8);
    memcpy(&B, S + 8, 8);
    for (int K = 0; K < 16; ++K)
        D[K] = S[K];
    if (A & HighBits)
        return std::countr_zero(A & HighBits) / 8;
    if (B & HighBits)
        return 8 + std::countr_zero(B & HighBits) / 8;
    return 16;
#endif
}

// Decodes Bytes when they are well-formed UTF-8 and gives false at the first sequence that is
// not (a stray or missing continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, a sequence cut off at the end), leaving Text alone: Qt's decoder takes exactly these
// as errors, and a file that is not UTF-8 is then told in a moment instead of being decoded
// whole with replacement characters only to be thrown away. A leading byte-order mark is kept
// as U+FEFF, as that decoder keeps it.
bool DecodeUtf8Strict(QByteArrayView Bytes, QString& Text) {
    const qsizetype N = Bytes.size();
    // A sequence never gives more units than it has bytes.
    QString Out = NewText(N);
    char16_t* const Begin = UnitsOf(Out);
    char16_t* D = Begin;
    const auto* S = reinterpret_cast<const uchar*>(Bytes.data());
    const uchar* const End = S + N;
    auto Continues = [](uchar B) { return (B & 0xC0) == 0x80; };
    while (S < End) {
        // ASCII sixteen bytes at a time (there is room for the units written past an ASCII
        // prefix: the output is as long as the input), the last few one by one.
        if (End - S >= 16) {
            const int Ascii = WidenAscii16(S, D);
            S += Ascii;
            D += Ascii;
            if (Ascii == 16)
                continue;
        } else if (*S < 0x80) {
            *D++ = *S++;
            continue;
        }
        // Non-ASCII letters come in runs. The range of the second byte rules out overlong
        // forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
        do {
            const uchar B0 = *S;
            const qsizetype Left = End - S;
            if (B0 >= 0xC2 && B0 <= 0xDF) {
                if (Left < 2 || !Continues(S[1]))
                    return false;
                *D++ = char16_t(((B0 & 0x1F) << 6) | (S[1] & 0x3F));
                S += 2;
            } else if (B0 >= 0xE0 && B0 <= 0xEF) {
                if (Left < 3 || !Continues(S[1]) || !Continues(S[2]))
                    return false;
                const uchar B1 = S[1];
                if ((B0 == 0xE0 && B1 < 0xA0) || (B0 == 0xED && B1 > 0x9F))
                    return false;
                *D++ = char16_t(((B0 & 0x0F) << 12) | ((B1 & 0x3F) << 6) | (S[2] & 0x3F));
                S += 3;
            } else if (B0 >= 0xF0 && B0 <= 0xF4) {
                if (Left < 4 || !Continues(S[1]) || !Continues(S[2]) || !Continues(S[3]))
                    return false;
                const uchar B1 = S[1];
                if ((B0 == 0xF0 && B1 < 0x90) || (B0 == 0xF4 && B1 > 0x8F))
                    return false;
                const char32_t C = (char32_t(B0 & 0x07) << 18) | (char32_t(B1 & 0x3F) << 12) |
                                   (char32_t(S[2] & 0x3F) << 6) | (S[3] & 0x3F);
                *D++ = QChar::highSurrogate(C);
                *D++ = QChar::lowSurrogate(C);
                S += 4;
            } else {
                return false; // a continuation byte, C0, C1 or F5..FF
            }
        } while (S < End && *S >= 0x80);
    }
    Out.truncate(D - Begin);
    Text = std::move(Out);
    return true;
}

// iconv names to try for a code-page number.
QList<QByteArray> IconvNamesFor(int CodePage) {
    switch (CodePage) {
    case 20127:
        return {"ASCII"};
    case 20866:
        return {"KOI8-R"};
    case 21866:
        return {"KOI8-U"};
    case 28603:
        return {"ISO-8859-13"};
    case 28605:
        return {"ISO-8859-15"};
    case 51932:
        return {"EUC-JP"};
    case 51936:
        return {"EUC-CN"};
    case 51949:
        return {"EUC-KR"};
    case 54936:
        return {"GB18030"};
    case 936:
        return {"CP936", "GBK"};
    case 950:
        return {"CP950", "BIG5"};
    case 50220:
    case 50221:
    case 50222:
        return {"ISO-2022-JP"};
    case 10000:
        return {"MACINTOSH"};
    case 65000:
        return {"UTF-7"};
    case 1361:
        return {"JOHAB"};
    default:
        break;
    }
    if (CodePage >= 28591 && CodePage <= 28606 && CodePage != 28602)
        return {"ISO-8859-" + QByteArray::number(CodePage - 28590)};
    const QByteArray N = QByteArray::number(CodePage);
    return {"CP" + N, "WINDOWS-" + N, "IBM" + N};
}

TEncodingPtr MakeCodePage(int CodePage) {
    if (CodePage <= 0)
        return nullptr;
    for (const QByteArray& Name : IconvNamesFor(CodePage)) {
        try {
            return std::make_shared<TCodePageEncoding>(CodePage, Name);
        } catch (const std::runtime_error&) {
        }
    }
    return nullptr;
}

TEncodingPtr& AnsiSlot() {
    static TEncodingPtr Ansi = [] {
        TEncodingPtr E = MakeCodePage(1252);
        // ISO-8859-1 is built into glibc's iconv; it keeps the program usable without the
        // gconv modules.
        return E ? E : std::make_shared<TCodePageEncoding>(28591, "ISO-8859-1");
    }();
    return Ansi;
}

bool IsContinuation(uchar B) {
    return (B & 0xC0) == 0x80;
}

// Decodes with E when that loses nothing.
bool DecodeLossless(const TEncodingPtr& E, QByteArrayView Bytes, QString& Text) {
    if (!E)
        return false;
    // UTF-8 is lossless exactly when it is well-formed; the strict decoder stops at the first
    // flaw, where the encoding's own Decode would go on to the end.
    if (dynamic_cast<const TUTF8Encoding*>(E.get()))
        return DecodeUtf8Strict(Bytes, Text);
    bool Lossy = false;
    QString T = E->Decode(Bytes, &Lossy);
    if (Lossy)
        return false;
    Text = std::move(T);
    return true;
}

// The code pages that are forms of Unicode rather than legacy pages: a meta charset naming
// one of them by number says nothing about an ASCII-compatible file.
bool IsUnicodeForm(int CodePage) {
    switch (CodePage) {
    case 1200:
    case 1201:
    case 12000:
    case 12001:
    case 65000:
    case 65001:
        return true;
    default:
        return false;
    }
}

// The encoding named by a quoted charset of a "<meta" element, when it is one we know and
// decodes the bytes without loss; nullptr otherwise. The element can only be read at all when
// the file is ASCII-compatible, so it may name UTF-8 or a legacy page, never UTF-16.
TEncodingPtr MetaCharsetEncoding(QByteArrayView Bytes, QString& Text) {
    const QString Lower = QString::fromLatin1(Bytes).toLower();
    static const QString Meta = QStringLiteral("<meta");
    static const char* const Markers[4][2] = {
        {"charset=\"", "\""}, {"charset='", "'"}, {"charset=", "\""}, {"charset=", "'"}};
    qsizetype P = Lower.indexOf(Meta);
    while (P >= 0) {
        const qsizetype Close = Lower.indexOf(u'>', P);
        if (Close >= 0) {
            const QString Element = Lower.mid(P, Close - P + 1);
            QString Value;
            for (const auto& M : Markers) {
                Value = ExtractBetween(QLatin1String(M[0]), QLatin1String(M[1]), Element);
                if (!Value.isEmpty())
                    break;
            }
            TEncodingPtr Found;
            if (Value == QLatin1String("utf-8")) {
                Found = NoBOMUtf8Encoding();
            } else if (Value.startsWith(QLatin1String("windows-"))) {
                bool Ok = false;
                const int CodePage = Value.mid(8).toInt(&Ok);
                // An unknown page is not an error: the file is still read in the fallback.
                if (Ok && CodePage == 65001)
                    Found = NoBOMUtf8Encoding();
                else if (Ok && CodePage > 0 && !IsUnicodeForm(CodePage))
                    Found = TEncoding::GetEncoding(CodePage);
            } else if (Value == QLatin1String("iso-8859-13")) {
                Found = TEncoding::GetEncoding(1257);
            } else if (Value == QLatin1String("iso-8859-1")) {
                Found = TEncoding::GetEncoding(1252);
            } else if (Value.startsWith(QLatin1String("iso-8859-"))) {
                // The other ISO pages are their own: read as the legacy page instead, a page
                // declared iso-8859-2 would take characters it cannot hold ("€" as 0x80).
                bool Ok = false;
                const int Part = Value.mid(9).toInt(&Ok);
                if (Ok && Part >= 2 && Part <= 16 && Part != 12)
                    Found = TEncoding::GetEncoding(28590 + Part);
            }
            if (Found && DecodeLossless(Found, Bytes, Text))
                return Found;
        }
        P = Lower.indexOf(Meta, P + 1);
    }
    return nullptr;
}

std::atomic<qint64> MaxLoadSize{DefaultMaxFileLoadSize};

QString NativeError(int Error) {
    return QString::fromLocal8Bit(strerror(Error));
}

// What kind of file a mode is, for the message refusing it.
QString KindOf(mode_t Mode) {
    if (S_ISDIR(Mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(Mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(Mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// Sorts a stat result into a status, with the message for the user.
TFileStatus Classify(const QString& FileName, const struct stat& St, qint64 Limit,
                     QString& Message) {
    if (!S_ISREG(St.st_mode)) {
        Message = QStringLiteral("Cannot open \"%1\": it is %2, not a regular file.")
                      .arg(FileName, KindOf(St.st_mode));
        return TFileStatus::NotRegular;
    }
    if (qint64(St.st_size) > Limit) {
        Message = QStringLiteral("Cannot open \"%1\": the file is %2, more than the limit of %3.")
                      .arg(FileName, FileSizeText(St.st_size), FileSizeText(Limit));
        return TFileStatus::TooLarge;
    }
    return TFileStatus::Regular;
}

TFileStatus StatFailure(const QString& FileName, int Error, QString& Message) {
    Message = QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, NativeError(Error));
    return Error == ENOENT || Error == ENOTDIR ? TFileStatus::Missing : TFileStatus::Unreadable;
}

qint64 EffectiveLimit(qint64 Limit) {
    return Limit > 0 ? Limit : MaxFileLoadSize();
}

// Closes a descriptor at the end of a scope.
struct TFd {
    int Fd = -1;
    ~TFd() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

bool WriteAll(int Fd, const char* Data, qint64 Size) {
    while (Size > 0) {
        const ssize_t N = ::write(Fd, Data, size_t(std::min<qint64>(Size, qint64(1) << 30)));
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (N == 0) {
            errno = EIO;
            return false;
        }
        Data += N;
        Size -= N;
    }
    return true;
}

// The page a file is read in when the page asked for cannot keep its bytes: a single-byte page
// whose table gives every byte a character of its own.
TEncodingPtr KeepBytesPage() {
    const TEncodingPtr Ansi = TEncoding::ANSI();
    if (Ansi->IsSingleByte())
        return Ansi;
    static const TEncodingPtr Western = [] {
        TEncodingPtr E = TEncoding::GetEncoding(1252);
        return E ? E : std::make_shared<TCodePageEncoding>(28591, "ISO-8859-1");
    }();
    return Western;
}

void Substitute(TDecodedText& Result, QByteArrayView Bytes, const TEncodingPtr& Failed) {
    const TEncodingPtr E = KeepBytesPage();
    Result.Text = E->Decode(Bytes);
    Result.Encoding = E;
    Result.Recognised = false;
    Result.Substituted = true;
    Result.Warning =
        QStringLiteral("The text is not valid in %1; it was read in %2, which keeps every byte.")
            .arg(Failed->EncodingName(), E->EncodingName());
}

// Upper-cases the character at I (a surrogate pair as one).
void UpperAt(QString& Text, qsizetype I) {
    const QChar C = Text[I];
    if (C.isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate()) {
        const char32_t U = QChar::toUpper(QChar::surrogateToUcs4(C, Text[I + 1]));
        if (QChar::requiresSurrogates(U)) {
            Text[I] = QChar(QChar::highSurrogate(U));
            Text[I + 1] = QChar(QChar::lowSurrogate(U));
        }
        return;
    }
    Text[I] = C.toUpper();
}

} // namespace

TEncodingPtr TEncoding::ANSI() {
    return AnsiSlot();
}

TEncodingPtr TEncoding::UTF8() {
    static const TEncodingPtr E = std::make_shared<TUTF8Encoding>();
    return E;
}

TEncodingPtr TEncoding::Unicode() {
    static const TEncodingPtr E = std::make_shared<TUnicodeEncoding>(false);
    return E;
}

TEncodingPtr TEncoding::BigEndianUnicode() {
    static const TEncodingPtr E = std::make_shared<TUnicodeEncoding>(true);
    return E;
}

TEncodingPtr TEncoding::GetEncoding(int CodePage) {
    switch (CodePage) {
    case 65001:
        return std::make_shared<TUTF8Encoding>();
    case 1200:
        return std::make_shared<TUnicodeEncoding>(false);
    case 1201:
        return std::make_shared<TUnicodeEncoding>(true);
    default:
        return MakeCodePage(CodePage);
    }
}

QByteArray TUTF8Encoding::GetPreamble() const {
    return QByteArray("\xEF\xBB\xBF", 3);
}

QString TUTF8Encoding::Decode(QByteArrayView Bytes, bool* Lossy) const {
    QString Strict;
    if (DecodeUtf8Strict(Bytes, Strict)) {
        if (Lossy)
            *Lossy = false;
        return Strict;
    }
    // Flawed bytes: Qt's decoder decides how many replacement characters each flaw becomes.
    QStringDecoder Decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString Text(Bytes.size(), Qt::Uninitialized);
    AdviseHugePages(Text.data(), Text.size() * qint64(sizeof(QChar)));
    Text.truncate(Decoder.appendToBuffer(Text.data(), Bytes) - Text.constData());
    if (Lossy)
        *Lossy = Decoder.hasError();
    return Text;
}

QByteArray TUTF8Encoding::Encode(QStringView Text, bool* Ok) const {
    QStringEncoder Encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray Bytes = Encoder(Text);
    if (Ok)
        *Ok = !Encoder.hasError();
    return Bytes;
}

QString TUnicodeEncoding::EncodingName() const {
    return FBigEndian ? QStringLiteral("UTF-16BE") : QStringLiteral("UTF-16LE");
}

QByteArray TUnicodeEncoding::GetPreamble() const {
    return FBigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
}

QString TUnicodeEncoding::Decode(QByteArrayView Bytes, bool* Lossy) const {
    const qsizetype Units = Bytes.size() / 2;
    const bool Odd = Bytes.size() % 2 != 0;
    QString Text = NewText(Units + Odd);
    CopyUtf16Units(Bytes.data(), Units, FBigEndian, UnitsOf(Text));
    if (Odd) // a stray last byte has no character
        UnitsOf(Text)[Units] = QChar::ReplacementCharacter;
    if (Lossy)
        *Lossy = Odd;
    return Text;
}

QByteArray TUnicodeEncoding::Encode(QStringView Text, bool* Ok) const {
    QByteArray Out = ToUtf16Le(Text);
    if (FBigEndian)
        for (qsizetype I = 0; I + 1 < Out.size(); I += 2)
            std::swap(Out[I], Out[I + 1]);
    if (Ok)
        *Ok = true; // unpaired surrogates are written as they are, like any other unit
    return Out;
}

struct TCodePageEncoding::TTables {
    char16_t ToUnicode[256];
    QHash<char16_t, uchar> FromUnicode;
    bool AsciiSame = true; // bytes below 80 are ASCII
};

TCodePageEncoding::TCodePageEncoding(int CodePage, const QByteArray& IconvName)
    : FCodePage(CodePage), FIconvName(IconvName) {
    TIconv In("UTF-16LE", IconvName.constData());
    TIconv Out(IconvName.constData(), "UTF-16LE");
    if (!In.Valid() || !Out.Valid())
        throw std::runtime_error("iconv does not know " + IconvName.toStdString());

    // The page is single-byte when every byte alone gives one character or none at all.
    auto Tables = std::make_unique<TTables>();
    bool Defined[256];
    bool SingleByte = true;
    for (int B = 0; B < 256 && SingleByte; ++B) {
        iconv(In.Get(), nullptr, nullptr, nullptr, nullptr);
        char Byte = char(B);
        char* InP = &Byte;
        size_t InLeft = 1;
        char Buffer[16];
        char* OutP = Buffer;
        size_t OutLeft = sizeof Buffer;
        Defined[B] = false;
        if (iconv(In.Get(), &InP, &InLeft, &OutP, &OutLeft) == size_t(-1)) {
            if (errno != EILSEQ)
                SingleByte = false; // a lead byte waiting for more, or a stateful encoding
            continue;
        }
        iconv(In.Get(), nullptr, nullptr, &OutP, &OutLeft);
        const size_t Produced = sizeof Buffer - OutLeft;
        if (Produced != 2) {
            SingleByte = false;
            continue;
        }
        Tables->ToUnicode[B] = char16_t(uchar(Buffer[0]) | (uchar(Buffer[1]) << 8));
        Defined[B] = true;
    }
    FSingleByte = SingleByte;
    if (!SingleByte)
        return;

    // A character two bytes share could only be written back as one of them: the later byte is
    // kept as a byte of its own.
    for (int B = 0; B < 256; ++B) {
        if (!Defined[B])
            continue;
        if (Tables->FromUnicode.contains(Tables->ToUnicode[B]))
            Defined[B] = false;
        else
            Tables->FromUnicode.insert(Tables->ToUnicode[B], uchar(B));
    }
    for (int B = 0; B < 256; ++B) {
        if (Defined[B])
            continue;
        char16_t U = char16_t(B);
        if (B < 0x80 || B > 0x9F || Tables->FromUnicode.contains(U))
            U = char16_t(KeepByteBase + B);
        Tables->ToUnicode[B] = U;
        Tables->FromUnicode.insert(U, uchar(B));
    }
    for (int B = 0; B < 0x80; ++B)
        if (Tables->ToUnicode[B] != char16_t(B))
            Tables->AsciiSame = false;
    FTables = std::move(Tables);
}

TCodePageEncoding::~TCodePageEncoding() = default;

QString TCodePageEncoding::EncodingName() const {
    if (FCodePage == 874 || (FCodePage >= 1250 && FCodePage <= 1258))
        return QStringLiteral("windows-%1").arg(FCodePage);
    return QString::fromLatin1(FIconvName).toLower();
}

QString TCodePageEncoding::Decode(QByteArrayView Bytes, bool* Lossy) const {
    if (Lossy)
        *Lossy = false; // every byte has a character of its own, see the class comment
    if (FTables) {
        // Decoding through the table cannot fail, and the table is a one-to-one map.
        QString Text = NewText(Bytes.size());
        DecodeByTable(FTables->ToUnicode, FTables->AsciiSame,
                      reinterpret_cast<const uchar*>(Bytes.data()), Bytes.size(), UnitsOf(Text));
        return Text;
    }

    // A byte the page does not take is kept as a private-use character.
    auto KeepByte = [](const char* At, size_t) -> TIconvSubstitute {
        const char16_t U = char16_t(KeepByteBase + uchar(*At));
        const char Unit[2] = {char(U & 0xFF), char(U >> 8)};
        return {QByteArray(Unit, 2), 1};
    };
    const QByteArray Out =
        IconvConvert("UTF-16LE", FIconvName.constData(), FIconvName, Bytes, KeepByte);
    QString Text = FromUtf16Bytes(Out.constData(), Out.size() / 2, false);
    if (Lossy) {
        // Multi-byte and stateful pages have several forms for some characters (and iconv may
        // take a private-use character kept from a stray byte as one of the page's own), so
        // only encoding the text again proves that saving it gives the same bytes.
        bool Ok = false;
        const QByteArray Again = Encode(Text, &Ok);
        *Lossy = !Ok || QByteArrayView(Again) != Bytes;
    }
    return Text;
}

QByteArray TCodePageEncoding::Encode(QStringView Text, bool* Ok) const {
    bool AllOk = true;
    QByteArray Out;
    if (FTables) {
        Out.reserve(Text.size());
        for (qsizetype I = 0; I < Text.size(); ++I) {
            const char16_t U = Text[I].unicode();
            if (U < 0x80 && FTables->AsciiSame) {
                Out += char(U);
                continue;
            }
            auto It = FTables->FromUnicode.constFind(U);
            if (It != FTables->FromUnicode.constEnd()) {
                Out += char(*It);
                continue;
            }
            AllOk = false;
            Out += '?';
            if (QChar::isHighSurrogate(U) && I + 1 < Text.size() && Text[I + 1].isLowSurrogate())
                ++I;
        }
        if (Ok)
            *Ok = AllOk;
        return Out;
    }

    auto UnitAt = [](const char* At) { return char16_t(uchar(At[0]) | (uchar(At[1]) << 8)); };
    // A byte kept from decoding goes back as that byte; a character the page cannot write
    // becomes "?" (a surrogate pair one "?").
    auto Unwritable = [&](const char* At, size_t Left) -> TIconvSubstitute {
        const char16_t U = UnitAt(At);
        if (U >= KeepByteBase + 0x80 && U <= KeepByteBase + 0xFF)
            return {QByteArray(1, char(U - KeepByteBase)), 2};
        AllOk = false;
        const bool Pair =
            QChar::isHighSurrogate(U) && Left >= 4 && QChar::isLowSurrogate(UnitAt(At + 2));
        return {QByteArray(1, '?'), Pair ? 4u : 2u};
    };
    Out = IconvConvert(FIconvName.constData(), "UTF-16LE", FIconvName, ToUtf16Le(Text), Unwritable);
    if (Ok)
        *Ok = AllOk;
    return Out;
}

bool SetAnsiCodePage(int CodePage) {
    // Only real legacy pages: a Unicode form as "ANSI" would make the fallback lossy (UTF-7 keeps
    // nothing at all, UTF-16 pairs up unrelated bytes).
    if (IsUnicodeForm(CodePage))
        return false;
    TEncodingPtr E = MakeCodePage(CodePage);
    if (!E)
        return false;
    AnsiSlot() = std::move(E);
    return true;
}

int AnsiCodePage() {
    return AnsiSlot()->CodePage();
}

TEncodingPtr MyUtf8Encoding() {
    static const TEncodingPtr E = std::make_shared<TMyUtf8>();
    return E;
}

TEncodingPtr NoBOMUtf8Encoding() {
    static const TEncodingPtr E = std::make_shared<TNoBOMUtf8>();
    return E;
}

TEncodingPtr NoBOMUnicodeEncoding() {
    static const TEncodingPtr E = std::make_shared<TNoBOMUnicode>();
    return E;
}

TEncodingPtr NoBOMBigEndianUnicodeEncoding() {
    static const TEncodingPtr E = std::make_shared<TNoBOMUnicode>(true);
    return E;
}

TEncodingPtr EncodingFromCode(int Code) {
    switch (Code) {
    case 1:
        return MyUtf8Encoding();
    case 2:
        return NoBOMUtf8Encoding();
    case 3:
        return TEncoding::Unicode();
    default:
        return TEncoding::ANSI();
    }
}

int EncodingToCode(const TEncodingPtr& Encoding, int Default) {
    if (!Encoding)
        return Default;
    const TEncoding* E = Encoding.get();
    // The configured ANSI page is code 0 even when it is a multi-byte one.
    if (E->IsSingleByte() || E == TEncoding::ANSI().get())
        return 0;
    if (dynamic_cast<const TNoBOMUtf8*>(E))
        return 2;
    if (dynamic_cast<const TUTF8Encoding*>(E))
        return 1;
    if (auto* U = dynamic_cast<const TUnicodeEncoding*>(E); U && !U->IsBigEndian())
        return 3;
    return Default;
}

bool LooksLikeUtf16(QByteArrayView Bytes, bool& BigEndian) {
    BigEndian = false;
    if (Bytes.size() < 4 || Bytes.size() % 2 != 0)
        return false;
    const qsizetype N = std::min<qsizetype>(Bytes.size(), 4096) / 2;
    const auto* B = reinterpret_cast<const uchar*>(Bytes.data());
    qsizetype ZeroEven = 0;
    qsizetype ZeroOdd = 0;
    for (qsizetype I = 0; I < N; ++I) {
        ZeroEven += B[2 * I] == 0;
        ZeroOdd += B[2 * I + 1] == 0;
    }
    // Text in UTF-16 is mostly Latin letters, digits, blanks and line breaks: the high byte of
    // most units is zero and the low byte hardly ever.
    bool Big;
    if (ZeroOdd * 2 >= N && ZeroEven * 8 <= ZeroOdd)
        Big = false;
    else if (ZeroEven * 2 >= N && ZeroOdd * 8 <= ZeroEven)
        Big = true;
    else
        return false;
    auto UnitAt = [&](qsizetype I) {
        return Big ? char16_t(B[2 * I] << 8 | B[2 * I + 1])
                   : char16_t(B[2 * I + 1] << 8 | B[2 * I]);
    };
    for (qsizetype I = 0; I < N; ++I) {
        const char16_t U = UnitAt(I);
        if (U == 0 || U == 0xFFFE || U == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(U)) {
            if (I + 1 == N)
                break;
            if (!QChar::isLowSurrogate(UnitAt(I + 1)))
                return false;
            ++I;
        } else if (QChar::isLowSurrogate(U)) {
            return false;
        }
    }
    BigEndian = Big;
    return true;
}

bool LooksLikeUtf8(QByteArrayView Bytes) {
    qsizetype Good = 0;
    qsizetype Bad = 0;
    const auto* B = reinterpret_cast<const uchar*>(Bytes.data());
    for (qsizetype I = 0; I + 1 < Bytes.size(); ++I) {
        const uchar A = B[I];
        const bool Lead = A >= 0xC0;
        if (IsContinuation(B[I + 1])) {
            if (Lead)
                ++Good;
            else if (A < 0x80)
                ++Bad;
        } else if (Lead) {
            ++Bad;
        }
    }
    return Good > 0 && Bad <= Good;
}

TDecodedText DecodeBytesLossless(QByteArrayView Bytes, bool UseMetaCharset, int CodePage) {
    TDecodedText R;
    const qsizetype N = Bytes.size();
    const auto* B = reinterpret_cast<const uchar*>(Bytes.data());
    auto Take = [&](const TEncodingPtr& E, qsizetype Skip, bool Recognised) {
        if (!DecodeLossless(E, Bytes.sliced(Skip), R.Text))
            return false;
        R.Encoding = E;
        R.Recognised = Recognised;
        return true;
    };
    // A mark or a test chooses the encoding only when the bytes really are in it; anything else
    // is read in a legacy page, which keeps every byte.
    if (N >= 2 && B[0] == 0xFF && B[1] == 0xFE) {
        if (Take(TEncoding::Unicode(), 2, true))
            return R;
    } else if (N >= 2 && B[0] == 0xFE && B[1] == 0xFF) {
        if (Take(TEncoding::BigEndianUnicode(), 2, true))
            return R;
    } else if (N >= 3 && B[0] == 0xEF && B[1] == 0xBB && B[2] == 0xBF) {
        if (Take(MyUtf8Encoding(), 3, true))
            return R;
    } else {
        bool Big = false;
        if (LooksLikeUtf16(Bytes, Big) &&
            Take(Big ? NoBOMBigEndianUnicodeEncoding() : NoBOMUnicodeEncoding(), 0, true))
            return R;
        // One pass of the UTF-8 decoder tells whether the bytes are UTF-8 at all, and a text as
        // long as the bytes tells that they are pure ASCII.
        if (Take(NoBOMUtf8Encoding(), 0, false)) {
            const bool Ascii = R.Text.size() == N;
            R.Recognised = !Ascii;
            // Pure ASCII is UTF-8 unless a meta charset names the page the user's typing is
            // meant to be saved in.
            if (Ascii && UseMetaCharset && N < MetaCharsetLimit) {
                QString MetaText;
                if (TEncodingPtr Meta = MetaCharsetEncoding(Bytes, MetaText)) {
                    R.Recognised = true;
                    if (Meta->CodePage() != 65001) {
                        R.Encoding = Meta;
                        R.Text = std::move(MetaText);
                    }
                }
            }
            return R;
        }
    }

    TEncodingPtr Fallback = CodePage == 0 ? TEncoding::ANSI() : TEncoding::GetEncoding(CodePage);
    if (!Fallback)
        Fallback = TEncoding::ANSI();
    if (UseMetaCharset && N < MetaCharsetLimit) {
        if (TEncodingPtr Meta = MetaCharsetEncoding(Bytes, R.Text)) {
            R.Encoding = Meta;
            R.Recognised = true;
            return R;
        }
    }
    if (Take(Fallback, 0, false))
        return R;
    if (Fallback != TEncoding::ANSI() && Take(TEncoding::ANSI(), 0, false)) {
        // Read, but not in the page the caller asked for: say so.
        R.Substituted = true;
        R.Warning = QStringLiteral("The text is not valid in %1; it was read in %2.")
                        .arg(Fallback->EncodingName(), R.Encoding->EncodingName());
        return R;
    }
    Substitute(R, Bytes, Fallback);
    return R;
}

TDecodedText DecodeBytesIn(QByteArrayView Bytes, const TEncodingPtr& Encoding) {
    const TEncodingPtr E = Encoding ? Encoding : TEncoding::ANSI();
    const QByteArray Preamble = E->GetPreamble();
    const qsizetype Skip = !Preamble.isEmpty() && Bytes.startsWith(Preamble) ? Preamble.size() : 0;
    TDecodedText R;
    if (DecodeLossless(E, Bytes.sliced(Skip), R.Text))
        R.Encoding = E;
    else
        Substitute(R, Bytes, E);
    return R;
}

TDecodedText ReadTextFile(const QString& FileName, const TEncodingPtr& Encoding, qint64 Limit) {
    const QByteArray Bytes = ReadRegularFile(FileName, Limit);
    return Encoding ? DecodeBytesIn(Bytes, Encoding) : DecodeBytesLossless(Bytes);
}

QString DecodeTextBytes(const QByteArray& Bytes, TEncodingPtr& Encoding, bool& Recognised,
                        bool UseMetaCharset, int CodePage) {
    TDecodedText R = DecodeBytesLossless(Bytes, UseMetaCharset, CodePage);
    Encoding = R.Encoding;
    Recognised = R.Recognised;
    return std::move(R.Text);
}

QString DecodeTextStream(QIODevice& Stream, TEncodingPtr& Encoding, bool& Recognised,
                         bool UseMetaCharset, int CodePage) {
    if (!Stream.isOpen() || !Stream.isReadable())
        throw ETextFileError(QStringLiteral("The stream is not open for reading."));
    if (!Stream.isSequential())
        Stream.seek(0);
    const QByteArray Bytes = Stream.readAll();
    return DecodeTextBytes(Bytes, Encoding, Recognised, UseMetaCharset, CodePage);
}

QString DecodeTextFile(const QString& FileName, TEncodingPtr& Encoding, bool& Recognised,
                       bool UseMetaCharset, int CodePage) {
    const QByteArray Bytes = ReadRegularFile(FileName);
    return DecodeTextBytes(Bytes, Encoding, Recognised, UseMetaCharset, CodePage);
}

QString TryLoadTextFile(const QString& FileName) {
    try {
        TEncodingPtr Encoding;
        bool Recognised = false;
        return DecodeTextFile(FileName, Encoding, Recognised, true, 0);
    } catch (const std::exception&) {
        return QString();
    }
}

QString LoadTextFileEncoded(const QString& FileName, TEncodingPtr& Encoding, bool& Recognised,
                            bool Detect) {
    if (Detect)
        return DecodeTextFile(FileName, Encoding, Recognised, true, 0);
    if (!Encoding) {
        qDebug("nil encoding used");
        Encoding = TEncoding::ANSI();
    }
    TDecodedText R = DecodeBytesIn(ReadRegularFile(FileName), Encoding);
    Encoding = R.Encoding;
    return std::move(R.Text);
}

QString LoadTextFile(const QString& FileName, TEncodingPtr& Encoding, bool Detect) {
    bool Recognised = false;
    return LoadTextFileEncoded(FileName, Encoding, Recognised, Detect);
}

QString SafeLoadTextFile(const QString& FileName, const TEncodingPtr& Encoding) {
    try {
        TEncodingPtr E = Encoding;
        return LoadTextFile(FileName, E, !Encoding);
    } catch (const std::exception&) {
        return QString();
    }
}

qint64 MaxFileLoadSize() {
    return MaxLoadSize.load(std::memory_order_relaxed);
}

void SetMaxFileLoadSize(qint64 Bytes) {
    MaxLoadSize.store(Bytes > 0 ? Bytes : DefaultMaxFileLoadSize, std::memory_order_relaxed);
}

QString FileSizeText(qint64 Bytes) {
    return QStringLiteral("%1 (%2 bytes)").arg(QLocale::c().formattedDataSize(Bytes)).arg(Bytes);
}

TFileStatus ProbeFile(const QString& FileName, qint64& Size, QString& Message, qint64 Limit) {
    Size = 0;
    Message.clear();
    struct stat St {};
    if (::stat(QFile::encodeName(FileName).constData(), &St) != 0)
        return StatFailure(FileName, errno, Message);
    if (S_ISREG(St.st_mode))
        Size = St.st_size;
    return Classify(FileName, St, EffectiveLimit(Limit), Message);
}

TFileStatus ReadRegularFile(const QString& FileName, QByteArray& Bytes, QString& Error,
                            qint64 Limit) {
    Bytes.clear();
    Error.clear();
    Limit = EffectiveLimit(Limit);
    const QByteArray Native = QFile::encodeName(FileName);
    // Looked at before opening: opening a named pipe waits for a writer, a device may do
    // anything.
    struct stat St {};
    if (::stat(Native.constData(), &St) != 0)
        return StatFailure(FileName, errno, Error);
    TFileStatus Status = Classify(FileName, St, Limit, Error);
    if (Status != TFileStatus::Regular)
        return Status;
    // Without blocking, and looked at again through the descriptor: the name may have been
    // given to a pipe in between.
    TFd File{::open(Native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (File.Fd < 0 || ::fstat(File.Fd, &St) != 0) {
        const int Why = errno;
        Error = QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, NativeError(Why));
        return Why == ENOENT ? TFileStatus::Missing : TFileStatus::Unreadable;
    }
    Status = Classify(FileName, St, Limit, Error);
    if (Status != TFileStatus::Regular)
        return Status;

    // The size from the descriptor; a file that grows meanwhile is read on, up to the limit.
    qint64 Capacity = std::max<qint64>(qint64(St.st_size), 0);
    QByteArray Out(Capacity, Qt::Uninitialized);
    AdviseHugePages(Out.data(), Capacity);
    qint64 Used = 0;
    for (;;) {
        if (Used == Capacity) {
            // Full as the size said: one byte more tells the end of the file from a file that
            // grew, without doubling (and copying) a buffer that is only ever read to its end.
            char Probe;
            const ssize_t N = ::read(File.Fd, &Probe, 1);
            if (N == 0)
                break;
            if (N < 0) {
                if (errno == EINTR)
                    continue;
                Error =
                    QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, NativeError(errno));
                return TFileStatus::Unreadable;
            }
            if (Capacity >= Limit) {
                Error = QStringLiteral("Cannot open \"%1\": the file grew past the limit of %2.")
                            .arg(FileName, FileSizeText(Limit));
                return TFileStatus::TooLarge;
            }
            Capacity = std::min(Limit, std::max<qint64>(Capacity * 2, 64 * 1024));
            Out.resize(Capacity);
            Out[Used++] = Probe;
            continue;
        }
        const ssize_t N = ::read(File.Fd, Out.data() + Used,
                                 size_t(std::min<qint64>(Capacity - Used, qint64(1) << 30)));
        if (N < 0) {
            if (errno == EINTR)
                continue;
            Error = QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, NativeError(errno));
            return TFileStatus::Unreadable;
        }
        if (N == 0)
            break;
        Used += N;
    }
    Out.truncate(Used);
    Bytes = std::move(Out);
    return TFileStatus::Regular;
}

QByteArray ReadRegularFile(const QString& FileName, qint64 Limit) {
    QByteArray Bytes;
    QString Error;
    const TFileStatus Status = ReadRegularFile(FileName, Bytes, Error, Limit);
    if (Status == TFileStatus::TooLarge) {
        qint64 Size = 0;
        QString Ignored;
        ProbeFile(FileName, Size, Ignored, Limit);
        throw EFileTooLarge(Error, Size);
    }
    if (Status != TFileStatus::Regular)
        throw ETextFileError(Error);
    return Bytes;
}

namespace {

// The file a name finally stands for: symbolic links are followed, also to a target that does
// not exist yet (writing creates it, as writing through the link would).
QString FollowLinks(const QString& FileName) {
    QString Path = QFileInfo(FileName).absoluteFilePath();
    for (int Hop = 0; Hop < 40; ++Hop) {
        char Target[PATH_MAX];
        const ssize_t N =
            ::readlink(QFile::encodeName(Path).constData(), Target, sizeof Target - 1);
        if (N <= 0)
            return Path;
        const QString Next = QFile::decodeName(QByteArray(Target, N));
        Path = QFileInfo(Next).isAbsolute()
                   ? QFileInfo(Next).absoluteFilePath()
                   : QFileInfo(QFileInfo(Path).absolutePath() + u'/' + Next).absoluteFilePath();
    }
    return Path; // a loop: opening it reports it
}

enum class TRenameResult { Written, Failed, UseInPlace };

QMutex GWriterLock;
TFileWriteStepHook GWriteStepHook;
QString GSafeCopyFolder;

void ReachedStep(TFileWriteStep Step, const QString& FileName) {
    TFileWriteStepHook Hook;
    {
        QMutexLocker Locker(&GWriterLock);
        Hook = GWriteStepHook;
    }
    if (Hook)
        Hook(Step, FileName);
}

// Writes a folder's entries to disk: a name made or replaced in it (a rename, a new file)
// survives a power cut only once its folder has been synced. A file system that cannot sync
// a folder has nothing to lose there.
bool SyncFolder(const QString& Folder, QString& Error) {
    const TFd Dir{
        ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (Dir.Fd >= 0 && ::fsync(Dir.Fd) == 0)
        return true;
    if (Dir.Fd >= 0 && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))
        return true;
    Error = QStringLiteral("The folder \"%1\" could not be written to disk. %2")
                .arg(Folder, NativeError(errno));
    return false;
}

// Writes a temporary file beside FileName with the old file's mode, owner and group and renames
// it over the old one. UseInPlace when the new file could not get the owner and group (a rename
// would hand the file to us) or the folder takes no new file.
TRenameResult WriteByRename(const QString& FileName, const QByteArray& Bytes, bool Private,
                            const struct stat* Old, QString& Error) {
    QSaveFile File(FileName);
    File.setDirectWriteFallback(false);
    // Unbuffered, so that a short write (disk full, size limit) shows in write's result: a
    // buffered QSaveFile would commit the truncated file.
    if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        Error = File.errorString();
        if (Old && ::access(QFile::encodeName(FileName).constData(), W_OK) == 0)
            return TRenameResult::UseInPlace;
        return TRenameResult::Failed;
    }
    const int Fd = File.handle();
    struct stat New {};
    if (Old && (::fstat(Fd, &New) != 0 || New.st_uid != Old->st_uid || New.st_gid != Old->st_gid)) {
        if (::fchown(Fd, Old->st_uid, Old->st_gid) != 0) {
            File.cancelWriting();
            return TRenameResult::UseInPlace;
        }
    }
    // After the owner: changing it clears the set-id bits.
    const mode_t Mode = Private ? 0600 : Old ? Old->st_mode & 07777 : 0;
    if ((Private || Old) && ::fchmod(Fd, Mode) != 0) {
        Error = NativeError(errno);
        File.cancelWriting();
        return TRenameResult::Failed;
    }
    errno = 0;
    if (File.write(Bytes) != Bytes.size()) {
        // The file engine reports a short write as success; errno holds why it stopped.
        Error = errno ? NativeError(errno) : File.errorString();
        File.cancelWriting();
        return TRenameResult::Failed;
    }
    // The commit syncs the new file before renaming it into place.
    if (!File.commit()) {
        Error = File.errorString();
        return TRenameResult::Failed;
    }
    ReachedStep(TFileWriteStep::Renamed, FileName);
    // Until the folder is on disk, a power cut can bring back the old name's old file.
    if (!SyncFolder(QFileInfo(FileName).absolutePath(), Error))
        return TRenameResult::Failed;
    return TRenameResult::Written;
}

// The safe copy of a file's old contents, kept under a name of its own in Folder before the
// file is overwritten in place: written, synced and its folder synced, so that whatever stops
// the program from here on (a crash, kill -9, a power cut) leaves the copy on disk under that
// name. An unnamed temporary file would not do: it only gets a name when asked for one, and a
// process that dies first leaves nothing. Empty, with Error, when no copy could be made; then
// nothing is left behind.
QString KeepSafeCopy(const QString& Folder, const QString& BaseName, const QByteArray& Old,
                     QString& Error) {
    QByteArray Name =
        QFile::encodeName(Folder + u'.' + BaseName + QStringLiteral(".saving-XXXXXX"));
    const TFd Copy{::mkostemp(Name.data(), O_CLOEXEC)};
    if (Copy.Fd < 0) {
        Error = NativeError(errno);
        return QString();
    }
    const QString FileName = QFile::decodeName(Name);
    if (!WriteAll(Copy.Fd, Old.constData(), Old.size()) || ::fsync(Copy.Fd) != 0) {
        Error = NativeError(errno);
        ::unlink(Name.constData());
        return QString();
    }
    if (!SyncFolder(QFileInfo(FileName).absolutePath(), Error)) {
        ::unlink(Name.constData());
        return QString();
    }
    return FileName;
}

// Overwrites FileName in place, keeping its inode (hard links, owner, group, mode). The old
// contents go to a safe copy first (beside the file when the folder takes it, else in the
// safe copies' folder); a failed write puts them back, and the copy is removed once the file
// holds either the new or the old contents again. A crash in between leaves the copy.
bool WriteInPlace(const QString& FileName, const QByteArray& Bytes, bool Private, QString& Error) {
    const QByteArray Native = QFile::encodeName(FileName);
    TFd File{::open(Native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat St {};
    if (File.Fd < 0 || ::fstat(File.Fd, &St) != 0) {
        Error = NativeError(errno);
        return false;
    }
    if (!S_ISREG(St.st_mode)) {
        Error = QStringLiteral("It is %1, not a regular file.").arg(KindOf(St.st_mode));
        return false;
    }
    QByteArray Old;
    QString Why;
    if (ReadRegularFile(FileName, Old, Why, std::numeric_limits<qint64>::max()) !=
        TFileStatus::Regular) {
        Error = QStringLiteral("No safe copy of the old contents could be made. %1").arg(Why);
        return false;
    }
    const QFileInfo Info(FileName);
    const QString Folder = ::access(QFile::encodeName(Info.absolutePath()).constData(), W_OK) == 0
                               ? Info.absolutePath() + u'/'
                               : SafeCopyFolder();
    const QString Copy = KeepSafeCopy(Folder, Info.fileName(), Old, Why);
    if (Copy.isEmpty()) {
        Error = QStringLiteral("No safe copy of the old contents could be made. %1").arg(Why);
        return false;
    }
    const QByteArray NativeCopy = QFile::encodeName(Copy);
    ReachedStep(TFileWriteStep::SafeCopyKept, FileName);
    if (Private && ::fchmod(File.Fd, 0600) != 0) {
        Error = NativeError(errno);
        ::unlink(NativeCopy.constData());
        return false;
    }
    bool Written = WriteAll(File.Fd, Bytes.constData(), Bytes.size());
    if (Written) {
        ReachedStep(TFileWriteStep::WrittenInPlace, FileName);
        Written = ::ftruncate(File.Fd, Bytes.size()) == 0 && ::fsync(File.Fd) == 0;
    }
    if (Written) {
        ::unlink(NativeCopy.constData());
        return true;
    }
    Error = NativeError(errno);
    if (::lseek(File.Fd, 0, SEEK_SET) == 0 && WriteAll(File.Fd, Old.constData(), Old.size()) &&
        ::ftruncate(File.Fd, Old.size()) == 0 && ::fsync(File.Fd) == 0) {
        ::unlink(NativeCopy.constData());
    } else {
        Error += QStringLiteral(" The old contents are kept in \"%1\".").arg(Copy);
    }
    return false;
}

} // namespace

bool WriteFileAtomic(const QString& FileName, const QByteArray& Bytes, bool Private,
                     QString& Error) {
    Error.clear();
    const QString Target = FollowLinks(FileName);
    struct stat St {};
    const bool Exists = ::stat(QFile::encodeName(Target).constData(), &St) == 0;
    if (!Exists && errno != ENOENT) {
        Error = NativeError(errno);
        return false;
    }
    if (Exists && !S_ISREG(St.st_mode)) {
        Error = QStringLiteral("It is %1, not a regular file.").arg(KindOf(St.st_mode));
        return false;
    }
    // A rename would give other names of the file (hard links) the old contents.
    if (!Exists || St.st_nlink <= 1) {
        switch (WriteByRename(Target, Bytes, Private, Exists ? &St : nullptr, Error)) {
        case TRenameResult::Written:
            return true;
        case TRenameResult::Failed:
            return false;
        case TRenameResult::UseInPlace:
            break;
        }
    }
    Error.clear();
    return WriteInPlace(Target, Bytes, Private, Error);
}

void SetFileWriteStepHook(TFileWriteStepHook Hook) {
    QMutexLocker Locker(&GWriterLock);
    GWriteStepHook = std::move(Hook);
}

void SetSafeCopyFolder(const QString& Folder) {
    QMutexLocker Locker(&GWriterLock);
    GSafeCopyFolder = Folder.isEmpty() || Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

QString SafeCopyFolder() {
    QString Folder;
    {
        QMutexLocker Locker(&GWriterLock);
        Folder = GSafeCopyFolder;
    }
    // Made again when it has gone since (a cleaner, the user): the copy is private either way.
    if (Folder.isEmpty() || !QDir().mkpath(Folder))
        return GetTempDir();
    return Folder;
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

bool SaveTextToFile(const QString& Text, const QString& FileName, const TEncodingPtr& Encoding,
                    QString* ErrorText) {
    auto Fail = [&](const QString& Why) {
        if (ErrorText)
            *ErrorText = Why;
        return false;
    };
    if (!Encoding)
        return Fail(QStringLiteral("No encoding given for \"%1\".").arg(FileName));
    try {
        bool Ok = true;
        const QByteArray Body = Encoding->Encode(Text, &Ok);
        if (!Ok)
            return Fail(QStringLiteral("The text holds characters that cannot be written in %1.")
                            .arg(Encoding->EncodingName()));
        QString Why;
        if (!WriteFileAtomic(FileName, Encoding->GetPreamble() + Body, false, Why))
            return Fail(Why);
        return true;
    } catch (const std::exception& E) {
        return Fail(QString::fromLocal8Bit(E.what()));
    }
}

QList<char32_t> UnencodableCharacters(QStringView Text, const TEncoding& Encoding, int Limit) {
    QList<char32_t> Found;
    bool Ok = true;
    Encoding.Encode(Text, &Ok);
    if (Ok)
        return Found;
    // Only a text that fails is walked, one test per distinct character.
    QSet<char32_t> Tested;
    for (qsizetype I = 0; I < Text.size() && Found.size() < Limit; ++I) {
        qsizetype Length = 1;
        char32_t C = Text[I].unicode();
        if (Text[I].isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate()) {
            C = QChar::surrogateToUcs4(Text[I], Text[I + 1]);
            Length = 2;
        }
        if (!Tested.contains(C)) {
            Tested.insert(C);
            bool One = true;
            Encoding.Encode(Text.mid(I, Length), &One);
            if (!One)
                Found << C;
        }
        I += Length - 1;
    }
    return Found;
}

QString CharacterDescription(char32_t Character) {
    return QStringLiteral("%1 (U+%2)")
        .arg(QString::fromUcs4(&Character, 1),
             QString::number(uint(Character), 16).toUpper().rightJustified(4, u'0'));
}

QString StripTrailingLineBreak(const QString& Text) {
    if (Text.endsWith(QLatin1String("\r\n")))
        return Text.left(Text.size() - 2);
    return Text;
}

QString ConvertLineBreaks(const QString& Text, int Mode) {
    QString Out = StripTrailingLineBreak(Text);
    if (Mode == 1)
        Out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    else if (Mode == 2)
        Out.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    return Out;
}

bool FixDoubleCarriageReturns(const QString& FileName) {
    TEncodingPtr Encoding;
    bool Recognised = false;
    QString Text;
    try {
        Text = DecodeTextFile(FileName, Encoding, Recognised, true, 0);
    } catch (const std::exception&) {
        return false;
    }
    static const QString Double = QStringLiteral("\r\r\n");
    if (!Text.contains(Double))
        return false;
    QString Rest = Text;
    Rest.remove(Double);
    if (Rest.contains(u'\r') || Rest.contains(u'\n'))
        return false;
    Text.replace(Double, QStringLiteral("\r\n"));
    return SaveTextToFile(Text, FileName, Encoding);
}

QString CapitalizeWords(const QString& Text) {
    QString Out = Text.trimmed();
    if (Out.isEmpty())
        return Out;
    if (Out.size() == 1)
        return Out.toUpper();
    Out = QLocale().toLower(Out);
    static const QString Separators = QStringLiteral(" .-/\\,\"';:()[]<>+=&!*|%~@?\n\r");
    UpperAt(Out, 0);
    for (qsizetype I = 1; I < Out.size(); ++I)
        if (Separators.contains(Out[I - 1]))
            UpperAt(Out, I);
    return Out;
}
