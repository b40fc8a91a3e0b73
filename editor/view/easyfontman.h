#pragma once
// The editor family's one character-width cache. For every font it meets it measures the font's
// metrics and the widths of the characters 0-255 once; any other character is measured the first
// time it is asked for and kept. Painters take cell width, row height and base line from it, and
// ask it whether a character has a glyph of its own (a wide character the font lacks is drawn
// smaller, see the painter).
#include <QFont>
#include <QRawFont>
#include <QString>

#include <memory>
#include <vector>

struct TEasyFontInfo {
    int OverHang = 0;
    int Ascent = 0;
    int Descent = 0;
    int AveCharWidth = 0;
    int FontHeight = 0;
    int MaxCharWidth = 0;
    int SubSize = 0;
    int SubOffset = 0;
    int SuperOffset = 0;
};
using PEasyFontInfo = const TEasyFontInfo*;

// A chained hash from 16-bit keys to integers: the widths of characters above 255.
class TWordToIntHash {
public:
    explicit TWordToIntHash(int ASize);
    bool Exists(quint16 Key) const { return Find(Key) >= 0; }
    // Throws EProgramError "No such item for %d" for a missing key.
    int GetTable(quint16 Key) const;
    void SetTable(quint16 Key, int Value);
    int Count() const { return int(FTable.size()); }

private:
    struct TEntry {
        quint16 Key;
        int Value;
        int Next;
    };
    int Find(quint16 Key) const;
    std::vector<int> FBuckets;
    std::vector<TEntry> FTable;
};

// One measured font.
class TEasyFontItem {
public:
    explicit TEasyFontItem(const QFont& AFont);
    const QString& Key() const { return FKey; }
    const QFont& Font() const { return FFont; }
    const TEasyFontInfo& FontInfo() const { return FFontInfo; }
    int GetCharWidth(QChar AChar);
    // The width a run of text takes when drawn as one string: the characters' advances added
    // before rounding (the rounded widths of single characters would add up a pixel's error
    // every few characters of a proportional font).
    int GetTextWidth(QStringView Text);
    // The font has no glyph of its own for the character (fallback fonts aside).
    bool IsMissing(char32_t Ucs4);
    // How many characters were measured one by one (not in the 0-255 table).
    int MeasuredCount() const { return FMeasured; }

private:
    int AddCharWidth(QChar AChar) const;

    QFont FFont;
    QString FKey;
    TEasyFontInfo FFontInfo;
    int FBuffWidths[256] = {};
    qreal FAdvances[256] = {};
    TWordToIntHash FHash{256};
    TWordToIntHash FMissing{64}; // 1: missing, 0: present (code points up to U+FFFF)
    QRawFont FRaw;
    int FMeasured = 0;
};

class TEasyFontManager {
public:
    TEasyFontManager() = default;
    TEasyFontManager(const TEasyFontManager&) = delete;
    TEasyFontManager& operator=(const TEasyFontManager&) = delete;

    int GetWidth(const QFont& AFont, const QChar* AStr, int ALen);
    int GetWidthWithInfo(const QFont& AFont, const QChar* AStr, int ALen, PEasyFontInfo& Info);
    // How many leading characters fit into AWidth pixels; ARealWidth gets their width. With
    // AExact false a character whose middle lies inside AWidth counts as fitting.
    int GetCharsInWidth(const QFont& AFont, const QChar* AStr, int ALen, int AWidth, bool AExact,
                        int& ARealWidth);
    PEasyFontInfo GetFontInfo(const QFont& AFont);
    TEasyFontItem& Item(const QFont& AFont);
    int ItemCount() const { return int(FFontList.size()); }
    // Items searched by key (the last used item is answered without a search).
    int Searches() const { return FSearches; }

private:
    // Up to this many items are compared font by font before the key is made and searched.
    static constexpr size_t kComparedFonts = 64;
    std::vector<std::unique_ptr<TEasyFontItem>> FFontList; // ordered by key
    int FCachedIndex = -1;
    int FSearches = 0;
};

// The module's one manager (main thread only).
TEasyFontManager& EasyFontManager();
PEasyFontInfo GetFontInfo(const QFont& AFont);
// 0 without touching Info when ALen is 0.
int GetTextWidthWithInfo(const QFont& AFont, const QChar* AStr, int ALen, PEasyFontInfo& Info);
