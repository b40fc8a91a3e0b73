#include "commands/htmlentities.h"

#include "foundation/datafiles.h"
#include "foundation/programerror.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr char32_t MaxCodePoint = 0x10FFFF;
constexpr int BmpSize = 0x10000;

char32_t CodePointOfCode(QStringView Code) {
    bool ok = false;
    const qlonglong value = Code.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > qlonglong(MaxCodePoint) || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return char32_t(value);
}

QString TextOfCodePoint(char32_t Code) {
    return QString::fromUcs4(&Code, 1);
}

// The code point at Pos of Text and its length in UTF-16 units (a lone surrogate is one).
char32_t CodePointAt(const QChar* Text, qsizetype Size, qsizetype Pos, int& Units) {
    const char16_t unit = Text[Pos].unicode();
    if (QChar::isHighSurrogate(unit) && Pos + 1 < Size &&
        QChar::isLowSurrogate(Text[Pos + 1].unicode())) {
        Units = 2;
        return QChar::surrogateToUcs4(unit, Text[Pos + 1].unicode());
    }
    Units = 1;
    return unit;
}

} // namespace

struct TEntityTable::TData {
    // Writing: the text each character becomes, by index into Images; -1 for none.
    std::vector<int> BmpImage = std::vector<int>(BmpSize, -1);
    std::unordered_map<char32_t, int> AstralImage;
    QStringList Images;

    // Reading: each entity text and the character it stands for. The views point into Entities.
    QStringList Entities;
    QStringList Characters;
    std::unordered_map<std::u16string_view, int> EntityIndex;
    // Whether some entity starts with a unit; the entities' lengths, longest first, each with
    // whether some entity of that length ends with a unit.
    std::vector<bool> StartsWith = std::vector<bool>(BmpSize, false);
    struct TLength {
        qsizetype Length = 0;
        std::vector<bool> EndsWith = std::vector<bool>(BmpSize, false);
    };
    std::vector<TLength> Lengths;

    // The index into Images of what Code becomes; -1 for none.
    int ImageOf(char32_t Code) const {
        if (Code < char32_t(BmpSize))
            return BmpImage[Code];
        const auto it = AstralImage.find(Code);
        return it == AstralImage.end() ? -1 : it->second;
    }
};

TEntityTable::TEntityTable() : D(std::make_unique<TData>()) {}
TEntityTable::~TEntityTable() = default;
TEntityTable::TEntityTable(TEntityTable&&) noexcept = default;
TEntityTable& TEntityTable::operator=(TEntityTable&&) noexcept = default;

TEntityTable TEntityTable::FromFile(const QString& DataFile) {
    if (!QFileInfo(DataFile).isFile())
        return {};
    QStringList lines;
    try {
        const TMemDataFile data(DataFile);
        data.ReadSectionValues(QStringLiteral("Replacement"), lines);
    } catch (const EProgramError&) {
        // An unreadable table converts nothing, like a missing one.
        return {};
    }
    return FromLines(lines);
}

TEntityTable TEntityTable::FromLines(const QStringList& Lines) {
    TEntityTable table;
    TData& d = *table.D;
    std::vector<std::pair<char32_t, QString>> pairs;
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        QString entity = line.mid(eq + 1);
        if (entity.isEmpty())
            continue;
        pairs.emplace_back(CodePointOfCode(QStringView(line).left(eq)), std::move(entity));
    }

    // Writing. The passes, line by line, each replace one character everywhere: what the text
    // becomes is, for every character, what its own line's entity becomes under the lines
    // after it. Built from the last line back, each line's entity read through the table of the
    // lines after it.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        const QString& entity = it->second;
        QString image;
        image.reserve(entity.size());
        for (qsizetype i = 0; i < entity.size();) {
            int units = 1;
            const char32_t code = CodePointAt(entity.constData(), entity.size(), i, units);
            const int index = d.ImageOf(code);
            if (index >= 0)
                image += d.Images[index];
            else
                image += QStringView(entity).mid(i, units);
            i += units;
        }
        d.Images.append(image);
        const int index = int(d.Images.size() - 1);
        if (it->first < char32_t(BmpSize))
            d.BmpImage[it->first] = index;
        else
            d.AstralImage[it->first] = index;
    }

    // Reading: the first line of an entity text is the one that counts.
    for (const auto& [code, entity] : pairs) {
        d.Entities.append(entity);
        d.Characters.append(TextOfCodePoint(code));
    }
    std::vector<qsizetype> lengths;
    for (qsizetype i = 0; i < d.Entities.size(); ++i) {
        const QString& entity = d.Entities[i];
        const std::u16string_view key(reinterpret_cast<const char16_t*>(entity.constData()),
                                      size_t(entity.size()));
        if (!d.EntityIndex.emplace(key, int(i)).second)
            continue;
        d.StartsWith[entity.front().unicode()] = true;
        auto found = std::find_if(d.Lengths.begin(), d.Lengths.end(), [&](const TData::TLength& L) {
            return L.Length == entity.size();
        });
        if (found == d.Lengths.end()) {
            d.Lengths.emplace_back();
            d.Lengths.back().Length = entity.size();
            found = d.Lengths.end() - 1;
        }
        found->EndsWith[entity.back().unicode()] = true;
    }
    std::sort(d.Lengths.begin(), d.Lengths.end(),
              [](const TData::TLength& A, const TData::TLength& B) { return A.Length > B.Length; });
    return table;
}

bool TEntityTable::IsEmpty() const {
    return D->Images.isEmpty();
}

QString TEntityTable::ToEntities(const QString& Text) const {
    if (IsEmpty() || Text.isEmpty())
        return Text;
    QString out;
    out.reserve(Text.size() + Text.size() / 8);
    const QChar* text = Text.constData();
    const qsizetype size = Text.size();
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < size;) {
        int units = 1;
        const char32_t code = CodePointAt(text, size, i, units);
        const int index = D->ImageOf(code);
        if (index >= 0) {
            out.append(text + plainStart, i - plainStart);
            out += D->Images[index];
            plainStart = i + units;
        }
        i += units;
    }
    if (plainStart == 0)
        return Text;
    out.append(text + plainStart, size - plainStart);
    return out;
}

QString TEntityTable::FromEntities(const QString& Text) const {
    if (IsEmpty() || Text.isEmpty())
        return Text;
    QString out;
    out.reserve(Text.size());
    const auto* text = reinterpret_cast<const char16_t*>(Text.constData());
    const qsizetype size = Text.size();
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < size;) {
        if (!D->StartsWith[text[i]]) {
            ++i;
            continue;
        }
        int found = -1;
        qsizetype length = 0;
        for (const TData::TLength& L : D->Lengths) {
            if (L.Length > size - i || !L.EndsWith[text[i + L.Length - 1]])
                continue;
            const auto it = D->EntityIndex.find(std::u16string_view(text + i, size_t(L.Length)));
            if (it != D->EntityIndex.end()) {
                found = it->second;
                length = L.Length;
                break;
            }
        }
        if (found < 0) {
            ++i;
            continue;
        }
        out.append(Text.constData() + plainStart, i - plainStart);
        out += D->Characters[found];
        i += length;
        plainStart = i;
    }
    if (plainStart == 0)
        return Text;
    out.append(Text.constData() + plainStart, size - plainStart);
    return out;
}

QString EntityCodeCharacter(QStringView Code) {
    return TextOfCodePoint(CodePointOfCode(Code));
}
