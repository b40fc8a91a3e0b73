#pragma once
// Editor texts written with their caret and selection marked, for the tests that state editing
// behaviour as data: "|" the caret, "«" and "»" the ends of a selection; lines end with "\n".
#include "editor/view/easyeditor.h"

#include <QString>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

// The offset of index I of a text with "\n" breaks: every break counts as two.
inline int OffsetOf(const QString& Text, int I) {
    return I + int(Text.left(I).count(u'\n'));
}

inline int IndexOf(const QString& Text, int Offset) {
    int i = 0, off = 0;
    while (i < Text.size() && off < Offset) {
        off += Text.at(i) == u'\n' ? 2 : 1;
        ++i;
    }
    return i;
}

// Puts the caret, or the selection, where a marked text shows it (set by offsets, as
// SetSelStart and SetSelLength set it); the text without its marks, which the editor is
// expected to hold.
inline QString SelectMarked(TCustomEasyEdit& Edit, const QString& Marked) {
    QString text;
    int caret = -1, from = -1, to = -1;
    for (const QChar c : Marked) {
        if (c == u'|')
            caret = int(text.size());
        else if (c == u'«')
            from = int(text.size());
        else if (c == u'»')
            to = int(text.size());
        else
            text += c;
    }
    if (from >= 0) {
        Edit.SetSelStart(OffsetOf(text, from));
        Edit.SetSelLength(OffsetOf(text, to) - OffsetOf(text, from));
    } else {
        Edit.SetSelStart(OffsetOf(text, std::max(caret, 0)));
    }
    return text;
}

// Loads a marked text into the editor with its caret or selection. The undo list starts empty.
inline void LoadMarked(TCustomEasyEdit& Edit, const QString& Marked) {
    QString text = Marked;
    text.remove(u'|').remove(u'«').remove(u'»');
    Edit.Lines().SetText(text);
    Edit.EditSource()->ClearUndoRedo();
    SelectMarked(Edit, Marked);
}

// The editor's text with its caret and selection marked the same way (the final line break
// left out).
inline std::string ShowMarked(const TCustomEasyEdit& Edit) {
    QString text = Edit.Lines().GetTextAsStr();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    std::vector<std::tuple<int, int, QChar>> marks;
    if (Edit.SelLength() > 0) {
        marks.emplace_back(IndexOf(text, Edit.SelStart()), 0, u'«');
        marks.emplace_back(IndexOf(text, Edit.SelStart() + Edit.SelLength()), 2, u'»');
    }
    marks.emplace_back(IndexOf(text, Edit.TextPointToPos(Edit.CurrentPosition())), 1, u'|');
    std::sort(marks.begin(), marks.end());
    for (auto it = marks.rbegin(); it != marks.rend(); ++it)
        text.insert(std::get<0>(*it), std::get<2>(*it));
    return text.toStdString();
}
