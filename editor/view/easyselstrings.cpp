/*
 * Turns the editor's current selection into lines of text on demand. Count sizes the list from the
 * selection's type and rectangle, Get cuts one line out of the document, and ToStringList runs the
 * two over the whole selection. They read the view afresh on each call, so an index stays good
 * only while the selection, the text and the wrapping are unchanged.
 */
#include "editor/view/easyselstrings.h"

#include "editor/model/easyutils.h"
#include "editor/view/easyeditor.h"

#include <algorithm>
#include <climits>

namespace {

// Characters [From, To) of S, blanks making up what lies beyond its end.
QString PaddedPart(const QString& S, int From, int To) {
    if (To <= From)
        return QString();
    // With S "abcd", From 2 and To 6 give "cd" and two blanks; a From at or past the end gives
    // blanks alone.
    QString part = From < S.size() ? S.mid(From, To - From) : QString();
    PadRight(part, To - From);
    return part;
}

} // namespace

int TEasySelStrings::Count() const {
    const TEasySelType type = FEdit->SelType();
    if (type == slNone)
        return 0;
    const QRect r = FEdit->SelRect();
    if (type == slBlock && FEdit->WordWrap()) {
        TEasyWrapList& wrap = FEdit->WrapList();
        const int first = wrap.PointToWrapPoint(r.topLeft(), FEdit->FLineEnd.FTopLeft).y();
        // Both corner rows count: rows 4 and 6 make 3 lines.
        const int last =
            wrap.PointToWrapPoint(QPoint(r.right(), r.bottom()), FEdit->FLineEnd.FBottomRight).y();
        return std::max(last - first + 1, 0);
    }
    return std::max(r.bottom() - r.top() + 1, 0);
}

QString TEasySelStrings::Get(int Index) const {
    if (Index < 0 || Index >= Count())
        return QString();
    const TCustomEasyEditSource* doc = FEdit->EditSource();
    const TEasyStrings& lines = doc->Strings();
    const QRect r = FEdit->SelRect();
    // The text of a line and the character index of one of its columns, as the flag says.
    auto textOf = [&](int Line) { return FDisplayFlag ? lines.Get(Line) : lines.GetStr(Line); };
    auto indexOf = [&](int Line, int Column) {
        return FDisplayFlag ? Column : FEdit->GetRealChar(Line, Column);
    };

    if (FEdit->SelType() == slStream) {
        const int line = r.top() + Index;
        const QString s = textOf(line);
        const int len = int(s.size());
        const bool first = Index == 0;
        // The rectangle's bottom is the last selected line itself, while its right is used as the
        // position just after the last selected character.
        const bool last = line == r.bottom();
        const int from = first ? indexOf(line, r.left()) : 0;
        if (first && last)
            return PaddedPart(s, from, indexOf(line, r.right()));
        if (first)
            return from < len ? s.mid(from) : QString();
        if (last)
            return s.left(std::clamp(indexOf(line, r.right()), 0, len));
        return s;
    }

    // A column block: the view's span on that line (or display row).
    int row = 0, line = 0, textLine = 0;
    if (FEdit->WordWrap()) {
        row = FEdit->WrapList().PointToWrapPoint(r.topLeft(), FEdit->FLineEnd.FTopLeft).y() + Index;
        line = FEdit->DisplayLineToLine(row);
        // Find reads the text by selected line, not by row.
        textLine = FDisplayFlag ? r.top() + Index : line;
    } else {
        line = textLine = r.top() + Index;
        row = FEdit->LineToDisplayLine(line);
    }
    int start = 0, end = 0;
    // An empty span gives an empty string although Count includes the line, so Index keeps
    // matching its line or row.
    if (!FEdit->GetSelectionOnLine(row, line, start, end, false) || start >= end)
        return QString();
    // INT_MAX marks a span without a right end. It must become the column of the line's end here,
    // or PaddedPart would pad towards that width.
    if (end == INT_MAX)
        end = FEdit->GetRelativeChar(textLine, lines.GetLength(textLine));
    return PaddedPart(textOf(textLine), indexOf(textLine, start), indexOf(textLine, end));
}

QStringList TEasySelStrings::ToStringList() const {
    QStringList out;
    const int n = Count();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << Get(i);
    return out;
}

void TEasySelStrings::Clear() {
    FEdit->DeleteBlock();
}
