/*
 * Turns an editor's caret and selection into positions in a text made of whole lines. The
 * constructor picks the line range, then measures where each line starts from line lengths alone;
 * the other methods work from those starts. Text joins the characters on its first call and keeps
 * them, so the document must not change between construction and that call, or the starts no
 * longer match the text. The token methods go back from a position to an editor place and ask the
 * editor there.
 */
#include "language/editortext.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easystrings.h"
#include "editor/model/easytextaccess.h"
#include "language/tokennames.h"

#include <algorithm>

namespace {

// The document holds at most Limit characters, its line breaks counted: measured from the
// lengths of its lines, stopping as soon as the limit is passed.
bool AtMost(const TEasyStrings& Lines, int BreakLength, qint64 Limit) {
    const int count = Lines.Count();
    // The breaks alone can pass the limit, which settles it without visiting a line; the 64-bit
    // product cannot overflow.
    if (qint64(count) * BreakLength > Limit)
        return false;
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        total += Lines.GetLength(i) + BreakLength;
        if (total > Limit)
            return false;
    }
    return true;
}

} // namespace

bool TEditorText::IsSmall(const TEasyStrings& Lines) {
    return AtMost(Lines, Lines.LineBreak() == lbCRLF ? 2 : 1, SmallText);
}

TEditorText::TEditorText(const TEasyTextAccess& Editor, TSpan Span) : FEditor(Editor) {
    const TCustomEasyEditSource& source = *Editor.AccessSource();
    const TEasyStrings& lines = source.Strings();
    const int count = lines.Count();
    FBreakLength = lines.LineBreak() == lbCRLF ? 2 : 1;
    const int selStart = std::max(Editor.AccessSelStart(), 0);
    int first = 0;
    int last = count - 1;
    if (Span == AroundCaret && count > 0 && !AtMost(lines, FBreakLength, SmallText)) {
        const QPoint at = Editor.AccessSelStartPlace();
        const int anchor = std::clamp(at.y(), 0, count - 1);
        // Below the last line the offset counts that line and its break.
        const int anchorIndex = at.y() >= count ? lines.GetLength(anchor) + FBreakLength
                                                : std::clamp(at.x(), 0, lines.GetLength(anchor));
        first = anchor;
        int before = 0;
        // The limits are tested before a line is added, so the line that crosses ReachBefore is
        // still taken whole. With 100 characters a line, break included, 328 lines are read; with
        // 10, MaxLinesBefore stops it at 2000. The caret's own line counts towards neither reach.
        while (first > 0 && before < ReachBefore && anchor - first < MaxLinesBefore) {
            --first;
            before += lines.GetLength(first) + FBreakLength;
        }
        last = anchor;
        int after = 0;
        while (last < count - 1 && after < ReachAfter && last - anchor < MaxLinesAfter) {
            ++last;
            after += lines.GetLength(last) + FBreakLength;
        }
        // The editor counts the offset of the selection's start from its own kept line starts;
        // the window's start is that offset less the lines read above it.
        FBase = std::max(0, selStart - anchorIndex - before);
    }
    FFirstLine = first;
    FWhole = first == 0 && last == count - 1;
    // A long document of a few huge lines can still be covered entirely; a base of 0 then keeps
    // window and whole-text positions equal.
    if (FWhole)
        FBase = 0;
    FLineStarts.reserve(size_t(std::max(last - first + 1, 1)));
    // Starts are 1-based: lines "ab" and "c" with a one-character break give 1 and 4, and a size
    // of 5.
    int start = 1;
    for (int i = first; i <= last; ++i) {
        FLineStarts.push_back(start);
        start += lines.GetLength(i) + FBreakLength;
    }
    // An empty document still gets one start, so PosToPoint always has an entry to index.
    if (FLineStarts.empty())
        FLineStarts.push_back(1);
    const int size = start - 1;
    FCaretPos = std::clamp(selStart - FBase, 0, size) + 1;
    FSelLength = std::max(Editor.AccessSelLength(), 0);
    const QPoint caret = Editor.AccessCaret();
    if (caret.y() >= 0 && caret.y() < count) {
        // The caret's x is a column with tabs expanded, so the line's length is converted to a
        // column before the two are compared.
        const int end = source.GetRelativeChar(caret.y(), lines.GetLength(caret.y()));
        FBeyond = std::max(0, caret.x() - end);
    }
}

const QString& TEditorText::Text() const {
    if (FJoined)
        return FText;
    FJoined = true;
    const TEasyStrings& lines = FEditor.AccessSource()->Strings();
    if (FWhole) {
        FText = lines.GetTextAsStr();
        return FText;
    }
    const QLatin1String brk(FBreakLength == 2 ? "\r\n" : lines.LineBreak() == lbCR ? "\r" : "\n");
    const int count = int(FLineStarts.size());
    FText.reserve(qsizetype(FLineStarts.back()) + lines.GetLength(FFirstLine + count - 1) +
                  FBreakLength);
    for (int i = 0; i < count; ++i) {
        FText += lines.GetStrView(FFirstLine + i);
        FText += brk;
    }
    return FText;
}

QPoint TEditorText::PosToPoint(int Pos) const {
    // Finds the last line starting at or before Pos. With starts 1 and 4, Pos 3 is index 2 of the
    // first line, its break, and Pos 4 opens the second. A Pos below 1 falls back to the first
    // character.
    const auto next = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), Pos);
    const int line = int(std::max<std::ptrdiff_t>(next - FLineStarts.begin() - 1, 0));
    const int index = std::max(Pos - FLineStarts[size_t(line)], 0);
    return QPoint(FEditor.AccessSource()->GetRelativeChar(FFirstLine + line, index),
                  FFirstLine + line);
}

QString TEditorText::TokenOf(int Pos, bool Exact) const {
    return GetTokenAtPoint(FEditor, PosToPoint(Pos), Exact);
}

QString TEditorText::TokenAtPlace(int Pos, bool Exact) const {
    const QPoint place = PosToPoint(Pos);
    // Past column 0 the character before is on the same line; at a line start it would be the
    // previous line's break, hence the separate cases below.
    if (place.x() > 0)
        return TokenOf(Pos - 1, Exact);
    const TEasyStrings& lines = FEditor.AccessSource()->Strings();
    if (Exact)
        return place.y() < lines.Count() && lines.GetLength(place.y()) == 0
                   ? QStringLiteral("tnone")
                   : QString();
    if (place.y() > 0)
        return GetTokenAtPoint(FEditor, QPoint(EasyLineEnd, place.y() - 1), false);
    return lines.Count() == 0 || lines.GetLength(0) == 0 ? QStringLiteral("tnone")
                                                         : QStringLiteral("twhitespace");
}
