#include "documents/editprocs.h"
#include "documents/textchars.h"

#include "language/markuptags.h"
#include "language/textscan.h"

#include "editor/model/easybrackets.h"
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/stringsu.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// Positions here are 1-based indexes into the whole text with CR LF line breaks, which is what
// the offsets of the editor count: position P is the character at offset P - 1.
QString WholeText(const TCustomEasyEdit& Edit) {
    return Edit.Lines().Text();
}

void Deselect(TCustomEasyEdit& Edit) {
    Edit.SetSelection(QRect(), slNone);
}

// Replaces Len characters at Offset by S; the caret ends after the new text, which stays
// selected until the caller deselects it.
void ReplaceRange(TCustomEasyEdit& Edit, int Offset, int Len, const QString& S) {
    Edit.SetSelStart(Offset);
    if (Len > 0)
        Edit.SetSelLength(Len);
    Edit.SetSelText(S);
}

bool PointBefore(QPoint A, QPoint B) {
    return A.y() < B.y() || (A.y() == B.y() && A.x() < B.x());
}

bool ValidPoint(QPoint P) {
    return P.x() >= 0 && P.y() >= 0;
}

} // namespace

// ---- lines and comments ------------------------------------------------------------------------

void DuplicateLine(TCustomEasyEdit& Edit) {
    TCustomEasyEditSource& doc = *Edit.EditSource();
    if (doc.ReadOnly())
        return;
    // A document without lines has none to copy.
    if (Edit.LineCount() == 0)
        return;
    const QPoint caret = Edit.CurrentPosition();
    const int line = caret.y();
    const QString s = Edit.Lines().GetStr(line);
    Deselect(Edit);
    // The caret moves inside the step: a move after it would be what undo takes back first.
    InOneUndoStep(doc, [&] {
        if (line >= Edit.LineCount() - 1) {
            Edit.SetCurrentPosition(QPoint(doc.LineEndCol(line), line));
            Edit.SetSelText(QStringLiteral("\r\n") + s);
        } else {
            Edit.SetCurrentPosition(QPoint(0, line + 1));
            Edit.SetSelText(s + QStringLiteral("\r\n"));
        }
        Deselect(Edit);
        Edit.SetCurrentPosition(QPoint(caret.x(), line + 1));
    });
}

namespace {

void ToggleBlockCommentStep(TCustomEasyEdit& Edit, const QString& Open, const QString& Close,
                            bool CaretInComment, Qt::KeyboardModifiers Modifiers) {
    const int lo = int(Open.size());
    const int lc = int(Close.size());
    bool inComment = CaretInComment;
    {
        // A selection that is one whole comment: take its markers away like the comment the
        // caret is in.
        const QString sel = Edit.GetSelText();
        const QString trimmed = sel.trimmed();
        if (trimmed.size() >= lo + lc && trimmed.startsWith(Open) && trimmed.endsWith(Close)) {
            const int lead = int(sel.indexOf(trimmed.at(0)));
            Edit.SetSelStart(Edit.SelStart() + lead + lo);
            inComment = true;
        }
    }
    if (inComment) {
        const QString text = WholeText(Edit);
        const int p = Edit.SelStart();
        const int g = LastPosBefore(text, Open, p + lo - 1);
        const int h = LastPosBefore(text, Close, p + lc - 1);
        const int l = TextPosFrom(text, Close, p - lc + 1);
        const int m = TextPosFrom(text, Open, p);
        const bool inside =
            g > 0 && l >= g + lo && (((h == 0 || h < g) && (m == 0 || l < m || m == g)) || m <= h);
        if (inside) {
            const QString inner = text.mid(g - 1 + lo, l - g - lo);
            ReplaceRange(Edit, g - 1, l - 1 + lc - (g - 1), inner);
            Deselect(Edit);
            return;
        }
    }
    const QString sel = Edit.GetSelText();
    const int start = Edit.SelStart();
    if (sel.startsWith(Open) && sel.size() >= lo + lc &&
        sel.indexOf(Close, lo) == sel.size() - lc) {
        Edit.SetSelText(sel.mid(lo, sel.size() - lo - lc));
        Deselect(Edit);
        return;
    }
    const QString separator = Modifiers.testFlag(Qt::ShiftModifier) ? QStringLiteral("\r\n")
                              : sel.isEmpty()                       ? QStringLiteral(" ")
                                                                    : QString();
    Edit.SetSelText(Open + separator + sel + separator + Close);
    if (sel.isEmpty())
        Edit.SetSelStart(start + lo + int(separator.size()));
    Deselect(Edit);
}

} // namespace

void ToggleBlockComment(TCustomEasyEdit& Edit, const QString& Open, const QString& Close,
                        bool CaretInComment, Qt::KeyboardModifiers Modifiers) {
    if (Edit.EditSource()->ReadOnly() || Open.isEmpty() || Close.isEmpty())
        return;
    InOneUndoStep(*Edit.EditSource(),
                  [&] { ToggleBlockCommentStep(Edit, Open, Close, CaretInComment, Modifiers); });
}

void ToggleSlashStarComment(TCustomEasyEdit& Edit, bool CaretInComment) {
    ToggleBlockComment(Edit, QStringLiteral("/*"), QStringLiteral("*/"), CaretInComment);
}

void ToggleMarkupComment(TCustomEasyEdit& Edit, bool CaretInComment) {
    ToggleBlockComment(Edit, QStringLiteral("<!--"), QStringLiteral("-->"), CaretInComment);
}

namespace {

void ToggleLineCommentStep(TCustomEasyEdit& Edit, const QString& Prefix) {
    TCustomEasyEditSource& doc = *Edit.EditSource();
    const int lp = int(Prefix.size());
    const QString sel = Edit.GetSelText();
    if (!sel.contains(QLatin1String("\r\n"))) {
        // On one line: a comment that starts before the caret is taken away.
        const QPoint caret = Edit.CurrentPosition();
        const QString s = Edit.Lines().GetStr(caret.y());
        const int idx = int(s.indexOf(Prefix));
        if (idx >= 0 && doc.GetRelativeChar(caret.y(), idx) < caret.x()) {
            const int len = lp + (idx + lp < s.size() && s.at(idx + lp) == u' ' ? 1 : 0);
            const int caretOffset = Edit.TextPointToPos(caret);
            const int at = Edit.LineIndex(caret.y()) + idx;
            ReplaceRange(Edit, at, len, QString());
            Deselect(Edit);
            Edit.SetSelStart(std::max(at, caretOffset - len));
            return;
        }
    } else {
        const QRect r = Edit.SelRect();
        const int first = r.top();
        // A selection that ends at the start of a line (whole lines picked with the mouse or
        // Shift+Down) holds none of that line.
        const int bottom = sel.endsWith(QLatin1String("\r\n")) ? r.bottom() - 1 : r.bottom();
        const int last = std::min(std::max(first, bottom), Edit.LineCount() - 1);
        QStringList lines;
        bool allCommented = true;
        for (int i = first; i <= last && allCommented; ++i) {
            const QString s = Edit.Lines().GetStr(i);
            allCommented = QStringView(s).mid(LeadingWordChars(s).size()).startsWith(Prefix);
            lines << s;
        }
        if (allCommented) {
            for (QString& s : lines)
                s.remove(s.indexOf(Prefix), lp);
            const bool more = last + 1 < Edit.LineCount();
            const int from = Edit.LineIndex(first);
            const int to = more ? Edit.LineIndex(last + 1)
                                : Edit.LineIndex(last) + int(Edit.Lines().GetStr(last).size());
            ReplaceRange(Edit, from, to - from,
                         lines.join(QLatin1String("\r\n")) +
                             (more ? QStringLiteral("\r\n") : QString()));
            Deselect(Edit);
            Edit.SetCurrentPosition(QPoint(0, first));
            return;
        }
    }
    if (!sel.isEmpty()) {
        // The line break that ends the selection leads into a line the selection does not
        // hold: no prefix after it.
        const bool endsWithBreak = sel.endsWith(QLatin1String("\r\n"));
        QString s = endsWithBreak ? sel.chopped(2) : sel;
        s.replace(QLatin1String("\r\n"), QStringLiteral("\r\n") + Prefix);
        if (endsWithBreak)
            s += QLatin1String("\r\n");
        Edit.SetSelText(Prefix + s);
    } else {
        Edit.SetSelText(Prefix + u' ');
    }
    Deselect(Edit);
}

} // namespace

void ToggleLineComment(TCustomEasyEdit& Edit, const QString& Prefix) {
    if (Edit.EditSource()->ReadOnly() || Prefix.isEmpty())
        return;
    InOneUndoStep(*Edit.EditSource(), [&] { ToggleLineCommentStep(Edit, Prefix); });
}

// ---- brackets ---------------------------------------------------------------------------------

void FindNearestBracket(TCustomEasyEdit& Edit, bool Forward, QPoint& Point) {
    TCustomEasyEditSource& doc = *Edit.EditSource();
    const QPoint caret = Edit.CurrentPosition();
    Point = caret;
    if (caret.y() >= Edit.LineCount())
        return;
    // The indexes are filled by the highlighting pass, which runs only as far as asked.
    doc.ParseToLine(Forward ? Edit.LineCount() - 1 : caret.y());
    const QPoint start(doc.GetRealChar(caret.y(), caret.x()), caret.y());
    bool found = false;
    QPoint best = start;
    for (const TEasyBracketsList* list :
         {doc.CurlyBrackets(), doc.RoundBrackets(), doc.SquareBrackets()}) {
        if (!list || list->Count() == 0)
            continue;
        // Strictly after the start going forward: a bracket right at the caret would be the
        // start itself, and the bracket behind it must not be lost with it.
        const int i = Forward ? list->FindFirstGreater(start + QPoint(1, 0), true)
                              : list->FindFirstSmaller(start);
        const QPoint at = (*list)[i].FPoint;
        const bool rightSide = Forward ? PointBefore(start, at) : PointBefore(at, start);
        if (!rightSide)
            continue;
        if (!found || (Forward ? PointBefore(at, best) : PointBefore(best, at))) {
            best = at;
            found = true;
        }
    }
    if (found)
        Point = QPoint(doc.GetRelativeChar(best.y(), best.x()), best.y());
}

void SelectBracketContents(TCustomEasyEdit& Edit) {
    const QPoint open = Edit.OpenBracket();
    const QPoint close = Edit.CloseBracket();
    if (!ValidPoint(open) || !ValidPoint(close))
        return;
    const int from = Edit.TextPointToPos(open) + 1;
    const int to = Edit.TextPointToPos(close);
    Edit.SetSelStart(from);
    if (to > from)
        Edit.SetSelLength(to - from);
}

void GotoMatchingBracket(TCustomEasyEdit& Edit, bool Forward) {
    const QPoint caret = Edit.CurrentPosition();
    const int here = Edit.TextPointToPos(caret);
    const QPoint open = Edit.OpenBracket();
    const QPoint close = Edit.CloseBracket();
    if (ValidPoint(open) && ValidPoint(close)) {
        const int o = Edit.TextPointToPos(open);
        const int c = Edit.TextPointToPos(close);
        if (here <= o)
            JumpToTextPos(Edit, o + 1, true);
        else if (here > c)
            JumpToTextPoint(Edit, close, true);
        else if (Forward)
            c - here <= 1 ? SelectBracketContents(Edit) : JumpToTextPoint(Edit, close, true);
        else
            here - o > 1 ? JumpToTextPos(Edit, o + 1, true) : JumpToTextPoint(Edit, close, true);
        return;
    }
    QPoint p;
    FindNearestBracket(Edit, Forward, p);
    if (p == caret)
        FindNearestBracket(Edit, !Forward, p);
    // No bracket either way: nothing to go to.
    if (p == caret)
        return;
    const int target = Edit.TextPointToPos(p);
    if (Forward && std::abs(target - here) <= 1) {
        QPoint q;
        FindNearestBracket(Edit, false, q);
        const int after = Edit.TextPointToPos(q) + 1;
        JumpToTextPos(Edit, after, true);
        // Only a selection running forward from there is made; one that would end before it
        // starts is none.
        const int length = after - 1 - here - 1;
        if (length > 0)
            Edit.SetSelLength(length);
        return;
    }
    const QString line = Edit.Lines().GetStr(p.y());
    const int real = Edit.EditSource()->GetRealChar(p.y(), p.x());
    const QChar ch = real >= 0 && real < line.size() ? line.at(real) : QChar();
    if (ch == u'(' || ch == u'<' || ch == u'[' || ch == u'{')
        JumpToTextPos(Edit, target + 1, true);
    else
        JumpToTextPoint(Edit, p, true);
}

bool GotoMatchingTag(TCustomEasyEdit& Edit) {
    const QString text = WholeText(Edit).toLower();
    const int caret = Edit.SelStart();
    TTagData data;
    data.TagStart = GetTagStartAtSkipQuotes(text, caret);
    if (data.TagStart <= 0)
        return false;
    const bool closed = ParseTagDataEx(text, true, data);
    if (data.TagName.isEmpty())
        return false;
    // The caret must stand on the tag's name: at its start or inside it.
    const int lt = LastPosBefore(text, QStringLiteral("<"), caret);
    if (lt <= 0 || TextPosFrom(text, QStringLiteral(">"), lt) == 0)
        return false;
    int nameStart = lt + 1;
    const bool closing = CharAt(text, nameStart) == u'/';
    if (closing)
        ++nameStart;
    int nameEnd = nameStart;
    while (nameEnd <= text.size()) {
        const QChar c = text.at(nameEnd - 1);
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            break;
        ++nameEnd;
    }
    const QString name = text.mid(nameStart - 1, nameEnd - nameStart);
    if (caret + 1 < nameStart || caret + 1 >= nameEnd || name != data.TagName)
        return false;
    TMarkupTag tag;
    bool found = false;
    if (closing) {
        found = FindMatchingOpenTag(text, lt, name, tag);
    } else {
        // A self-closing tag is its own element: no tag closes it.
        if (closed && CharBefore(text, data.TagEnd) == u'/')
            return false;
        found = FindMatchingCloseTag(text, closed ? data.TagEnd + 1 : nameEnd, name, tag);
    }
    if (!found)
        return false;
    const int target = tag.Position + (tag.Name.startsWith(u'/') ? 1 : 0);
    JumpToTextPos(Edit, target, true);
    return true;
}

// ---- selections and jumps ---------------------------------------------------------------------

void ApplyStreamSelection(TCustomEasyEdit& Edit, bool CaretAtEnd) {
    const int start = Edit.SelStart();
    const QPoint begin = Edit.PosToTextPoint(start);
    const QPoint end = Edit.PosToTextPoint(start + Edit.SelLength());
    QRect r;
    r.setCoords(begin.x(), begin.y(), end.x(), end.y());
    Edit.SetCurrentPosition(CaretAtEnd ? end : begin);
    Edit.SetSelection(r, slStream);
    if (CaretAtEnd)
        Edit.SetSelPoints(begin, end);
    else
        Edit.SetSelPoints(end, begin);
}

void JumpToTextPos(TCustomEasyEdit& Edit, int Offset, bool NewMark) {
    TCustomEasyEditSource& doc = *Edit.EditSource();
    const QPoint old = Edit.CurrentPosition();
    doc.PlaceNavigateBackMark(old.y(), old.x(), old, true);
    Edit.SetSelStart(Offset);
    const QPoint now = Edit.CurrentPosition();
    if (NewMark)
        doc.PlaceNavigateBackMark(now.y(), now.x(), now, true);
    else
        doc.PlaceNavigateBackMark(now.y(), now.x(), old, false);
    Edit.EnsureCaretVisible();
}

void JumpToTextPoint(TCustomEasyEdit& Edit, QPoint Point, bool NewMark) {
    JumpToTextPos(Edit, Edit.TextPointToPos(Point), NewMark);
}

// ---- field blocks -----------------------------------------------------------------------------

namespace {

// The text an IncFile block names, as the block's new content; false with no reason when the
// file is missing, with a reason when it is refused.
bool IncludedText(const QString& Parameter, const QString& BaseFolder, qint64 SizeLimit,
                  QString& Content, QString& Reason) {
    QString name = Parameter;
    name.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    if (name.isEmpty())
        return false;
    // Only the document's own folder and what lies below it may be pulled into the document:
    // a name of another drive or root, or one climbing out, is refused, also through a link.
    if (name.contains(u':') || name.startsWith(u'/') || name.startsWith(u'\\') ||
        name.startsWith(u'~')) {
        Reason = QStringLiteral("Only files in the document's folder or below it can be "
                                "included: \"%1\" is an absolute name.")
                     .arg(Parameter);
        return false;
    }
    if (BaseFolder.isEmpty()) {
        Reason =
            QStringLiteral("The document has no folder to include \"%1\" from.").arg(Parameter);
        return false;
    }
    name.replace(u'\\', u'/');
    const QString base = QDir::cleanPath(QDir(BaseFolder).absolutePath());
    const QString path = QDir::cleanPath(base + u'/' + name);
    const QString outside =
        QStringLiteral("Only files in the document's folder or below it can be included: "
                       "\"%1\" lies outside it.")
            .arg(Parameter);
    if (!path.startsWith(base + u'/')) {
        Reason = outside;
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (canonicalBase.isEmpty() || !canonical.startsWith(canonicalBase + u'/')) {
        Reason = outside;
        return false;
    }
    QByteArray bytes;
    QString error;
    const TFileStatus status = ReadRegularFile(canonical, bytes, error, SizeLimit);
    if (status == TFileStatus::Missing)
        return false;
    if (status != TFileStatus::Regular) {
        Reason = error;
        return false;
    }
    Content = QStringLiteral("\r\n") + WithCrLf(DecodeBytesLossless(bytes).Text);
    return true;
}

} // namespace

namespace {

// One block's new content: Length characters at offset From replaced.
struct TFieldChange {
    int From, Length;
    QString Content;
};

// The blocks of FieldName in Text whose content is to change. Every block is looked at in the
// text as it is; the changes are made afterwards, so text put in is never searched again (a
// file that includes itself is pulled in once).
void PlanFieldBlocks(const QString& Text, const QString& FieldName, const QString& Value,
                     qint64 SizeLimit, std::vector<TFieldChange>& Changes,
                     std::vector<TRefusedInclude>& Refused) {
    const QString marker = QStringLiteral("<!--%") + FieldName;
    const QString paramEnd = QStringLiteral("%-->");
    const QString blockEnd = QStringLiteral("<!---->");
    const bool include = FieldName == QLatin1String("IncFile");
    const QString value = include ? QString() : WithCrLf(Value);
    int p = 1;
    for (;;) {
        const int at = TextPosFrom(Text, marker, p);
        if (at == 0)
            break;
        const int afterMarker = at + int(marker.size());
        const int end = TextPosFrom(Text, blockEnd, afterMarker);
        if (end == 0)
            break;
        const int close = TextPosFrom(Text, paramEnd, afterMarker);
        p = end + int(blockEnd.size());
        // A block whose parameter is not closed before its end is not one this refresh can
        // fill without taking the parameter's text with it.
        if (close == 0 || close + int(paramEnd.size()) > end)
            continue;
        const QString parameter = Text.mid(afterMarker - 1, close - afterMarker).trimmed();
        QString content = value;
        if (include) {
            QString reason;
            if (!IncludedText(parameter, Value, SizeLimit, content, reason)) {
                if (!reason.isEmpty())
                    Refused.push_back({parameter, reason});
                continue;
            }
        }
        const int from = close + int(paramEnd.size());
        if (QStringView(Text).mid(from - 1, end - from) != content)
            Changes.push_back({from - 1, end - from, content});
    }
}

// Makes the changes from the last one back as one undo step, keeping the selection and the
// scroll position. Nothing to change leaves no step to undo.
void ApplyFieldChanges(TCustomEasyEdit& Edit, std::vector<TFieldChange> Changes) {
    if (Changes.empty())
        return;
    std::sort(Changes.begin(), Changes.end(),
              [](const TFieldChange& A, const TFieldChange& B) { return A.From > B.From; });
    const int selStart = Edit.SelStart();
    const int selLength = Edit.SelLength();
    const int windowLine = Edit.WindowLine();
    const int windowChar = Edit.WindowChar();
    // The caret is put back inside the step: undo then takes the whole refresh back at once.
    InOneUndoStep(*Edit.EditSource(), [&] {
        for (const TFieldChange& c : Changes)
            ReplaceRange(Edit, c.From, c.Length, c.Content);
        Edit.SetSelStart(selStart);
    });
    if (selLength > 0)
        Edit.SetSelLength(selLength);
    Edit.SetWindowLine(windowLine);
    Edit.SetWindowChar(windowChar);
}

} // namespace

std::vector<TRefusedInclude> RefreshFieldBlocks(TCustomEasyEdit& Edit, const QString& FieldName,
                                                const QString& Value, qint64 SizeLimit) {
    std::vector<TRefusedInclude> refused;
    if (Edit.EditSource()->ReadOnly())
        return refused;
    std::vector<TFieldChange> changes;
    PlanFieldBlocks(WholeText(Edit), FieldName, Value, SizeLimit, changes, refused);
    ApplyFieldChanges(Edit, std::move(changes));
    return refused;
}

void RefreshDateTimeStamps(TCustomEasyEdit& Edit, const QDateTime& Now) {
    if (Edit.EditSource()->ReadOnly())
        return;
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(Now.date(), QLocale::ShortFormat);
    const QString time = date + u' ' + locale.toString(Now.time(), QLocale::ShortFormat);
    // Both kinds planned on the same text and changed together: one undo step.
    const QString text = WholeText(Edit);
    std::vector<TFieldChange> changes;
    std::vector<TRefusedInclude> none;
    PlanFieldBlocks(text, QStringLiteral("DateStamp"), date, 0, changes, none);
    std::vector<TFieldChange> times;
    PlanFieldBlocks(text, QStringLiteral("TimeStamp"), time, 0, times, none);
    // A time block inside a date block's content goes with that content, as it would if the
    // date blocks were filled first: the two never change the same text.
    const size_t dates = changes.size();
    for (TFieldChange& t : times) {
        const auto after =
            std::upper_bound(changes.begin(), changes.begin() + qsizetype(dates), t.From,
                             [](int From, const TFieldChange& C) { return From < C.From; });
        const bool overlaps =
            (after != changes.begin() &&
             std::prev(after)->From + std::prev(after)->Length > t.From) ||
            (after != changes.begin() + qsizetype(dates) && t.From + t.Length > after->From);
        if (!overlaps)
            changes.push_back(std::move(t));
    }
    ApplyFieldChanges(Edit, std::move(changes));
}

std::vector<TRefusedInclude> RefreshIncludedFiles(TCustomEasyEdit& Edit, const QString& BaseFolder,
                                                  qint64 SizeLimit) {
    return RefreshFieldBlocks(Edit, QStringLiteral("IncFile"), BaseFolder, SizeLimit);
}
