#include "language/editortext.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easystrings.h"
#include "editor/model/easytextaccess.h"
#include "language/tokennames.h"

#include <algorithm>

TEditorText::TEditorText(const TEasyTextAccess& Editor) : FEditor(Editor) {
    const TCustomEasyEditSource& source = *Editor.AccessSource();
    const TEasyStrings& lines = source.Strings();
    FText = lines.GetTextAsStr();
    const int breakLength = lines.LineBreak() == lbCRLF ? 2 : 1;
    FLineStarts.reserve(size_t(lines.Count()) + 1);
    int start = 1;
    for (int i = 0; i < lines.Count(); ++i) {
        FLineStarts.push_back(start);
        start += lines.GetLength(i) + breakLength;
    }
    if (FLineStarts.empty())
        FLineStarts.push_back(1);
    FCaretPos = std::clamp(Editor.AccessSelStart(), 0, int(FText.size())) + 1;
    FSelLength = std::max(Editor.AccessSelLength(), 0);
    const QPoint caret = Editor.AccessCaret();
    if (caret.y() >= 0 && caret.y() < lines.Count()) {
        const int end = source.GetRelativeChar(caret.y(), lines.GetLength(caret.y()));
        FBeyond = std::max(0, caret.x() - end);
    }
}

QPoint TEditorText::PosToPoint(int Pos) const {
    const auto next = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), Pos);
    const int line = int(std::max<std::ptrdiff_t>(next - FLineStarts.begin() - 1, 0));
    const int index = std::max(Pos - FLineStarts[size_t(line)], 0);
    return QPoint(FEditor.AccessSource()->GetRelativeChar(line, index), line);
}

QString TEditorText::TokenOf(int Pos, bool Exact) const {
    return GetTokenAtPoint(FEditor, PosToPoint(Pos), Exact);
}

QString TEditorText::TokenAtPlace(int Pos, bool Exact) const {
    const QPoint place = PosToPoint(Pos);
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
