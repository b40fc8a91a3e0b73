#pragma once
// The entity table applied the slow way, as a reference for the one-pass conversions: each line
// of the section "Replacement" replaces every occurrence of its character (or of its entity) in
// the whole text, one line after the other. Used by the tests and the benchmark.
#include "commands/htmlentities.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace entitypasses {

// The lines' pairs in file order: the character (a code point, as TEntityTable reads it) and its
// entity; lines without "=" or with an empty entity left out.
inline std::vector<std::pair<QString, QString>> Pairs(const QStringList& Lines) {
    std::vector<std::pair<QString, QString>> pairs;
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || eq + 1 >= line.size())
            continue;
        pairs.emplace_back(EntityCodeCharacter(QStringView(line).left(eq)), line.mid(eq + 1));
    }
    return pairs;
}

// Writing: the lines in file order. Reading: in the reverse order when Reverse (the inverse of
// writing), else in file order.
inline QString Apply(const QStringList& Lines, const QString& Text, bool FromEntities,
                     bool Reverse) {
    auto pairs = Pairs(Lines);
    if (Reverse)
        std::reverse(pairs.begin(), pairs.end());
    QString out = Text;
    for (const auto& [character, entity] : pairs) {
        if (FromEntities)
            out.replace(entity, character);
        else
            out.replace(character, entity);
    }
    return out;
}

} // namespace entitypasses
