#include "editor/view/easylineoffsets.h"

#include "editor/model/easystrings.h"

#include <algorithm>
#include <climits>

void TEasyLineOffsets::Invalidate(int FromLine, quint64 Revision) {
    // Start FromLine itself stays right: only the lines from it on changed.
    const size_t keep = size_t(std::max(FromLine, 0)) + 1;
    if (FStarts.size() > keep)
        FStarts.resize(keep);
    FRevision = Revision;
}

void TEasyLineOffsets::Check(const TEasyStrings& Lines) {
    if (FLines == &Lines && FRevision == Lines.Revision())
        return;
    FStarts.assign(1, 0);
    FLines = &Lines;
    FRevision = Lines.Revision();
}

void TEasyLineOffsets::Extend(const TEasyStrings& Lines, int Line) {
    const int target = std::min(Line, Lines.Count());
    int known = int(FStarts.size()) - 1;
    if (known >= target)
        return;
    // Grown geometrically: a question one line further must not copy every start again.
    const size_t need = size_t(target) + 1;
    if (FStarts.capacity() < need)
        FStarts.reserve(std::min(std::max(need + need / 8 + 64, FStarts.capacity() * 2),
                                 size_t(Lines.Count()) + 1));
    qint64 start = FStarts.back();
    for (; known < target; ++known) {
        start += Lines.GetLength(known) + 2;
        FStarts.push_back(start);
        ++FLinesMeasured;
    }
}

qint64 TEasyLineOffsets::LineStart(const TEasyStrings& Lines, int Line) {
    Check(Lines);
    if (Line <= 0)
        return 0;
    const int count = Lines.Count();
    Extend(Lines, Line);
    if (Line <= count)
        return FStarts[size_t(Line)];
    return FStarts[size_t(count)] + 2 * qint64(Line - count);
}

int TEasyLineOffsets::LineOf(const TEasyStrings& Lines, qint64 Pos, qint64& Start) {
    Check(Lines);
    Start = 0;
    if (Pos <= 0)
        return 0;
    const int count = Lines.Count();
    // Line L ends at FStarts[L + 1] - 2: measure until a known line ends at or after Pos.
    if (FStarts.back() - 2 < Pos) {
        int known = int(FStarts.size()) - 1;
        qint64 start = FStarts.back();
        for (; known < count && start - 2 < Pos; ++known) {
            start += Lines.GetLength(known) + 2;
            FStarts.push_back(start);
            ++FLinesMeasured;
        }
    }
    // The first line whose end reaches Pos among the measured ones.
    const auto it = std::lower_bound(FStarts.begin() + 1, FStarts.end(), Pos + 2);
    if (it != FStarts.end()) {
        const int line = int(it - FStarts.begin()) - 1;
        Start = FStarts[size_t(line)];
        return line;
    }
    // Past the text: the empty lines that would follow, two offsets each.
    const qint64 beyond = std::max<qint64>(0, Pos - FStarts[size_t(count)]);
    const qint64 line = count + (beyond + 1) / 2;
    Start = FStarts[size_t(count)] + 2 * (line - count);
    return int(std::min<qint64>(line, INT_MAX));
}

qint64 TEasyLineOffsets::TextLength(const TEasyStrings& Lines) {
    const int count = Lines.Count();
    return std::max<qint64>(0, LineStart(Lines, count) - 2);
}
