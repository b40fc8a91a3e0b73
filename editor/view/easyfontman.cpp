/*
 * Measures fonts and characters and keeps the results, so that repeated painting costs look-ups
 * instead of measurements. The free functions go through one shared manager, which finds or
 * creates the item of a font, and the item answers from a table for codes below 256 and from a
 * hash that fills on demand for the rest. Items are held by pointer and none is removed, so a font
 * info pointer handed out stays valid while the manager lives, even when the list grows.
 */
#include "editor/view/easyfontman.h"

#include "foundation/programerror.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>

// At least one bucket, because the key is taken modulo the bucket count; -1 marks an empty bucket.
TWordToIntHash::TWordToIntHash(int ASize) : FBuckets(size_t(std::max(ASize, 1)), -1) {}

// Follows the chain of the key's bucket and returns the entry's index in FTable, or -1 at its end.
// With 256 buckets the keys 0x0100 and 0x0200 share bucket 0 and are told apart by the stored Key.
int TWordToIntHash::Find(quint16 Key) const {
    int i = FBuckets[Key % FBuckets.size()];
    while (i >= 0 && FTable[size_t(i)].Key != Key)
        i = FTable[size_t(i)].Next;
    return i;
}

int TWordToIntHash::GetTable(quint16 Key) const {
    const int i = Find(Key);
    if (i < 0)
        throw EProgramError(QStringLiteral("No such item for %1").arg(Key));
    return FTable[size_t(i)].Value;
}

void TWordToIntHash::SetTable(quint16 Key, int Value) {
    const int i = Find(Key);
    if (i >= 0) {
        FTable[size_t(i)].Value = Value;
        return;
    }
    int* link = &FBuckets[Key % FBuckets.size()];
    while (*link >= 0)
        link = &FTable[size_t(*link)].Next;
    *link = int(FTable.size());
    // Comes after the write through link, because growing FTable may move its entries and link may
    // point into one of them.
    FTable.push_back({Key, Value, -1});
}

TEasyFontItem::TEasyFontItem(const QFont& AFont)
    : FFont(AFont), FKey(AFont.key()), FRaw(QRawFont::fromFont(AFont)) {
    const QFontMetrics fm(FFont);
    const QFontMetricsF exact(FFont);
    // Two widths for each code: the whole-pixel one GetCharWidth returns and the fractional one
    // GetTextWidth adds up.
    for (int c = 0; c < 256; ++c) {
        FBuffWidths[c] = fm.horizontalAdvance(QChar(c));
        FAdvances[c] = exact.horizontalAdvance(QChar(c));
    }
    FFontInfo.OverHang = 0;
    FFontInfo.Ascent = fm.ascent();
    FFontInfo.Descent = fm.descent();
    FFontInfo.FontHeight = fm.height();
    // A fixed-pitch font's cell is the advance of its glyphs; the table's average is not always
    // the same number after rounding.
    FFontInfo.AveCharWidth = QFontInfo(FFont).fixedPitch() ? fm.horizontalAdvance(QLatin1Char('x'))
                                                           : fm.averageCharWidth();
    FFontInfo.MaxCharWidth = fm.maxWidth();
    // Two thirds of the height, rounded to the nearest pixel: a height of 16 gives 33 / 3 = 11,
    // and an offset of 2 below.
    FFontInfo.SubSize = (FFontInfo.FontHeight * 2 + 1) / 3;
    FFontInfo.SubOffset = FFontInfo.FontHeight / 8;
    FFontInfo.SuperOffset = FFontInfo.Ascent / 2;
}

int TEasyFontItem::AddCharWidth(QChar AChar) const {
    return QFontMetrics(FFont).horizontalAdvance(AChar);
}

// Three characters of 7.4 pixels add up to 22.2 and give 22, where rounding each first would give
// 21. Characters from 256 up have no stored fraction and add their whole-pixel width.
int TEasyFontItem::GetTextWidth(QStringView Text) {
    qreal width = 0;
    for (const QChar c : Text)
        width += c.unicode() < 256 ? FAdvances[c.unicode()] : qreal(GetCharWidth(c));
    return qRound(width);
}

int TEasyFontItem::GetCharWidth(QChar AChar) {
    const quint16 c = AChar.unicode();
    if (c < 256)
        return FBuffWidths[c];
    if (FHash.Exists(c))
        return FHash.GetTable(c);
    const int w = AddCharWidth(AChar);
    ++FMeasured;
    FHash.SetTable(c, w);
    return w;
}

// Codes above U+FFFF do not fit the hash's 16-bit key, so the raw font is asked again on each
// call. With an invalid raw font every character counts as missing.
bool TEasyFontItem::IsMissing(char32_t Ucs4) {
    if (Ucs4 > 0xFFFF)
        return !FRaw.isValid() || !FRaw.supportsCharacter(Ucs4);
    const quint16 c = quint16(Ucs4);
    if (FMissing.Exists(c))
        return FMissing.GetTable(c) != 0;
    const bool missing = !FRaw.isValid() || !FRaw.supportsCharacter(Ucs4);
    FMissing.SetTable(c, missing ? 1 : 0);
    return missing;
}

TEasyFontItem& TEasyFontManager::Item(const QFont& AFont) {
    // A painter asks for the few fonts of its styles run after run: those are found by
    // comparing the fonts themselves, which costs no key text (building one writes the whole
    // description, sizes and all, into a new string each time).
    if (FCachedIndex >= 0 && FCachedIndex < int(FFontList.size()) &&
        FFontList[size_t(FCachedIndex)]->Font() == AFont)
        return *FFontList[size_t(FCachedIndex)];
    for (size_t i = 0; i < FFontList.size() && i < kComparedFonts; ++i)
        if (FFontList[i]->Font() == AFont) {
            FCachedIndex = int(i);
            return *FFontList[i];
        }
    const QString key = AFont.key();
    // Catches a font that differs from the last one used when compared directly but has the same
    // key, before a search is made and counted.
    if (FCachedIndex >= 0 && FCachedIndex < int(FFontList.size()) &&
        FFontList[size_t(FCachedIndex)]->Key() == key)
        return *FFontList[size_t(FCachedIndex)];
    ++FSearches;
    auto it = std::lower_bound(FFontList.begin(), FFontList.end(), key,
                               [](const auto& I, const QString& K) { return I->Key() < K; });
    // Inserting at the lower bound keeps the list ordered by key, which the binary search depends
    // on. It also shifts the items behind it, so FCachedIndex is set afresh afterwards.
    if (it == FFontList.end() || (*it)->Key() != key)
        it = FFontList.insert(it, std::make_unique<TEasyFontItem>(AFont));
    FCachedIndex = int(it - FFontList.begin());
    return **it;
}

// Adds whole-pixel widths, so the sum can differ from GetTextWidth for the same text. The halves
// of a surrogate pair are measured separately.
int TEasyFontManager::GetWidth(const QFont& AFont, const QChar* AStr, int ALen) {
    TEasyFontItem& item = Item(AFont);
    int w = 0;
    for (int i = 0; i < ALen; ++i)
        w += item.GetCharWidth(AStr[i]);
    return w;
}

int TEasyFontManager::GetWidthWithInfo(const QFont& AFont, const QChar* AStr, int ALen,
                                       PEasyFontInfo& Info) {
    Info = &Item(AFont).FontInfo();
    return GetWidth(AFont, AStr, ALen);
}

// With characters 10 pixels wide and AWidth 27, the third has 7 pixels left, more than half its
// width: it counts when AExact is false (3 characters, ARealWidth 30) and not when it is true (2
// characters, 20). ARealWidth can therefore exceed AWidth.
int TEasyFontManager::GetCharsInWidth(const QFont& AFont, const QChar* AStr, int ALen, int AWidth,
                                      bool AExact, int& ARealWidth) {
    TEasyFontItem& item = Item(AFont);
    int sum = 0;
    for (int i = 0; i < ALen; ++i) {
        const int w = item.GetCharWidth(AStr[i]);
        if (sum + w > AWidth) {
            if (!AExact && AWidth - sum > w / 2) {
                ARealWidth = sum + w;
                return i + 1;
            }
            ARealWidth = sum;
            return i;
        }
        sum += w;
    }
    ARealWidth = sum;
    return ALen;
}

PEasyFontInfo TEasyFontManager::GetFontInfo(const QFont& AFont) {
    return &Item(AFont).FontInfo();
}

TEasyFontManager& EasyFontManager() {
    static TEasyFontManager manager;
    return manager;
}

PEasyFontInfo GetFontInfo(const QFont& AFont) {
    return EasyFontManager().GetFontInfo(AFont);
}

int GetTextWidthWithInfo(const QFont& AFont, const QChar* AStr, int ALen, PEasyFontInfo& Info) {
    if (ALen == 0)
        return 0;
    return EasyFontManager().GetWidthWithInfo(AFont, AStr, ALen, Info);
}
