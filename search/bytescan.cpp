/*
 * Loads a file into a buffer the caller reuses and answers questions about raw bytes without
 * decoding them. The scans keep no state between calls and allocate nothing. Each takes whole
 * blocks with SSE2 first and leaves the rest to a plain loop that carries on from the same index,
 * so without SSE2 that loop does all the work and both must follow the same rule. The two counters
 * share one scheme: tallies in byte lanes, added up before a lane can overflow.
 */
#include "search/bytescan.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
// Left undefined elsewhere, the name counts as 0 in the #if lines below.
#define CORVEL_BYTESCAN_SSE2 1
#endif

bool ReadFileInto(const QString& Name, QByteArray& Buffer, qint64 Limit) {
    // Emptied at the start, so the early failures below return an empty buffer.
    Buffer.resize(0);
    const QByteArray native = QFile::encodeName(Name);
    // O_NONBLOCK keeps the open from waiting for a pipe's writer, O_NOCTTY keeps a terminal from
    // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || qint64(st.st_size) > Limit) {
        ::close(fd);
        return false;
    }
    // Room for one byte more than the size: a read that comes back short is the end of the
    // file, so a file read whole takes one call.
    qint64 capacity = qint64(st.st_size) + 1;
    qint64 used = 0;
    for (;;) {
        if (Buffer.size() < capacity)
            Buffer.resize(capacity);
        const ssize_t n =
            ::read(fd, Buffer.data() + used, size_t(std::min<qint64>(capacity - used, 1 << 30)));
        // A read interrupted by a signal is made again; other errors drop what was read so far.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            Buffer.resize(0);
            return false;
        }
        used += n;
        // A file of 10 bytes has a capacity of 11: the read gives 10, which is less, and the loop
        // ends. Had the file grown, all 11 would be filled and reading would go on.
        if (n == 0 || used < capacity)
            break;
        // The file grew while it was read: read on, up to the limit.
        if (used > Limit) {
            ::close(fd);
            Buffer.resize(0);
            return false;
        }
        // The capacity stops at one byte past the limit, which is enough to tell that a file is
        // too large. With a limit of 100000, a file that was 10 bytes and keeps growing gets 11,
        // 65536 and then 100001; filling the last one fails the check above.
        capacity = std::min<qint64>(Limit + 1, std::max<qint64>(capacity * 2, 64 * 1024));
    }
    ::close(fd);
    Buffer.resize(used);
    return true;
}

void ScanNulAndHigh(QByteArrayView Bytes, bool& HasNul, bool& HasHigh) {
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
    const qsizetype n = Bytes.size();
    qsizetype i = 0;
    HasNul = false;
    HasHigh = false;
#if CORVEL_BYTESCAN_SSE2
    const __m128i zero = _mm_setzero_si128();
    // Gathers the OR of every block so far. Only the top bit of each lane matters, so one test
    // after the loop replaces a test per block.
    __m128i high = zero;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
        high = _mm_or_si128(high, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
        // The smallest byte of the block is 0 exactly when the block holds a NUL.
        const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
        // On a NUL the whole 64-byte block has already been gathered, so HasHigh may also report a
        // high byte standing after the NUL, but none beyond the block.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0) {
            HasNul = true;
            HasHigh = _mm_movemask_epi8(high) != 0;
            return;
        }
    }
    HasHigh = _mm_movemask_epi8(high) != 0;
#endif
    // The tail only ever sets HasHigh to true, so what the blocks found is kept.
    for (; i < n; ++i) {
        if (p[i] == 0) {
            HasNul = true;
            return;
        }
        if (p[i] & 0x80)
            HasHigh = true;
    }
}

namespace {

char ByteLower(char C) {
    return C >= 'A' && C <= 'Z' ? char(C + ('a' - 'A')) : C;
}

// The caller must make sure that Needle.size() bytes can be read from At. Caseless folds only the
// text's side, so a needle with a capital letter would never match.
bool NeedleAt(const char* At, QByteArrayView Needle, bool Caseless) {
    if (!Caseless)
        return std::memcmp(At, Needle.data(), size_t(Needle.size())) == 0;
    for (qsizetype j = 0; j < Needle.size(); ++j)
        if (ByteLower(At[j]) != Needle[j])
            return false;
    return true;
}

} // namespace

qsizetype FindAscii(QByteArrayView Bytes, QByteArrayView Needle, bool Caseless, qsizetype From) {
    const qsizetype n = Bytes.size();
    const qsizetype m = Needle.size();
    if (m == 0)
        return From <= n ? From : -1;
    // Written as a subtraction so that a large From cannot overflow the sum; a From beyond the end
    // fails here too.
    if (From < 0 || m > n - From)
        return -1;
    const char* p = Bytes.data();
    const char first = Needle[0];
    const char last = Needle[m - 1];
    const auto upper = [](char C) { return C >= 'a' && C <= 'z' ? char(C - ('a' - 'A')) : C; };
    qsizetype i = From;
#if CORVEL_BYTESCAN_SSE2
    // Candidates are the places where both the first and the last byte of the needle stand;
    // only those are compared whole.
    const __m128i f1 = _mm_set1_epi8(first);
    // When case counts, or the byte is no letter, both patterns are the same, so one loop serves
    // both kinds of search.
    const __m128i f2 = _mm_set1_epi8(Caseless ? upper(first) : first);
    const __m128i l1 = _mm_set1_epi8(last);
    const __m128i l2 = _mm_set1_epi8(Caseless ? upper(last) : last);
    // The second load ends at byte i + m + 14, which must lie within the text. With n = 20 and m =
    // 5 one block runs, reading up to byte 19, and covers the places 0 to 15, which are all there
    // are.
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
        const __m128i hitA = _mm_or_si128(_mm_cmpeq_epi8(a, f1), _mm_cmpeq_epi8(a, f2));
        const __m128i hitB = _mm_or_si128(_mm_cmpeq_epi8(b, l1), _mm_cmpeq_epi8(b, l2));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(hitA, hitB)));
        while (mask != 0) {
            // The lowest bit is the earliest place, so the first full match is the first in the
            // text. For "needle" in a long text starting "nickle needle", bits 0 and 7 are set: 0
            // fails the full comparison, is cleared, and 7 matches.
            const int bit = __builtin_ctz(mask);
            if (NeedleAt(p + i + bit, Needle, Caseless))
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + m <= n; ++i)
        if ((p[i] == first || (Caseless && p[i] == upper(first))) &&
            NeedleAt(p + i, Needle, Caseless))
            return i;
    return -1;
}

qsizetype Utf16Units(const char* Bytes, qsizetype Size) {
    // Every byte but a continuation byte starts a character; one of four bytes (lead 0xF0 and
    // above) makes a surrogate pair.
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes);
    qsizetype units = 0;
    qsizetype i = 0;
#if CORVEL_BYTESCAN_SSE2
    // SSE2 compares bytes as signed. Continuation bytes, 0x80 to 0xBF, are -128 to -65 and so lie
    // below 0xC0, which is -64.
    const __m128i contLimit = _mm_set1_epi8(char(0xC0));
    const __m128i fourLimit = _mm_set1_epi8(char(0xEF));
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= Size) {
        // Counted per lane for up to 255 blocks, then added up.
        const qsizetype blocks = std::min<qsizetype>((Size - i) / 16, 255);
        qsizetype continuations = 0;
        qsizetype fours = 0;
        __m128i contSum = zero;
        __m128i fourSum = zero;
        for (qsizetype b = 0; b < blocks; ++b, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i cont = _mm_cmplt_epi8(x, contLimit);
            const __m128i neg = _mm_cmplt_epi8(x, zero);
            // Bytes from 0xF0 up are -16 to -1, above 0xEF at -17; ASCII bytes are above it too,
            // so the sign test takes them out.
            const __m128i four = _mm_and_si128(_mm_cmpgt_epi8(x, fourLimit), neg);
            // A lane that matches holds -1, so subtracting it adds one. After 255 blocks a lane
            // can be full, and one more would wrap it to 0.
            contSum = _mm_sub_epi8(contSum, cont);
            fourSum = _mm_sub_epi8(fourSum, four);
        }
        // Adds the eight lanes of each half into one number, at most 8 * 255 = 2040, so reading
        // the low 32 bits of each half is enough.
        const __m128i c = _mm_sad_epu8(contSum, zero);
        const __m128i f = _mm_sad_epu8(fourSum, zero);
        continuations = _mm_cvtsi128_si32(c) + _mm_cvtsi128_si32(_mm_srli_si128(c, 8));
        fours = _mm_cvtsi128_si32(f) + _mm_cvtsi128_si32(_mm_srli_si128(f, 8));
        // Twelve ASCII letters and one four-byte character fill a block: 16 - 3 continuations + 1
        // = 14 units. Bytes are judged singly, so a character split between blocks counts right.
        units += blocks * 16 - continuations + fours;
    }
#endif
    for (; i < Size; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            ++units;
        // The lead of a four-byte character was counted once above; this adds the second half of
        // its surrogate pair.
        if (p[i] >= 0xF0)
            ++units;
    }
    return units;
}

qsizetype CountByte(const char* Bytes, qsizetype Size, char C) {
    qsizetype count = 0;
    qsizetype i = 0;
#if CORVEL_BYTESCAN_SSE2
    const __m128i needle = _mm_set1_epi8(C);
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= Size) {
        __m128i sum = zero;
        // The same limit of 255 blocks as in Utf16Units, for the same reason: a lane counts at
        // most one per block.
        const qsizetype blocks = std::min<qsizetype>((Size - i) / 16, 255);
        for (qsizetype b = 0; b < blocks; ++b, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + i));
            sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(x, needle));
        }
        const __m128i s = _mm_sad_epu8(sum, zero);
        count += _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
    }
#endif
    for (; i < Size; ++i)
        if (Bytes[i] == C)
            ++count;
    return count;
}
