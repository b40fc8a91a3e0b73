// Selection and block commands of the editor control: the selection model, extending it by
// keyboard, copy, cut, paste and delete, moving blocks, indenting and case changes, the
// clipboard, selection offsets and text, and bracket matching.
//
// The selection belongs to the view; every text change goes through the document inside one
// update bracket per command, so undo takes a command back in one step and the other views
// hear of it once.
#include "editor/view/easyeditor.h"

#include "editor/model/easysettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstring>

namespace {

// What the program last put on the clipboard: a stream or a column block. One value for every
// control, as the clipboard is one for every control.
TEasySelType GClipboardSelType = slStream;

// The clipboard format that marks text this program put there; its value is the selection
// kind. Text from any other program lacks it and always pastes as a stream.
const QString KSelectionKindFormat = QStringLiteral("application/x-corvel-selection-kind");
const QString KTextPlain = QStringLiteral("text/plain");

// A range is kept as two corner points, x the column and y the line, and is read back through
// left(), top(), right() and bottom(). QRect's own width() counts both edges, so (3,5) to (7,5)
// has width() 5 although a stream over it holds 4 characters. The corners may also stand in the
// wrong order, which SelectionEmpty treats as nothing selected.
QRect TextRect(QPoint Start, QPoint End) {
    return QRect(Start, End);
}
QPoint EndOf(const QRect& R) {
    return QPoint(R.right(), R.bottom());
}
// A text rectangle with no selection: all four coordinates 0.
QRect NoSelRect() {
    return QRect(QPoint(0, 0), QPoint(0, 0));
}

// Text split at its line breaks; no lines for no text.
QStringList SplitLines(const QString& S) {
    return S.isEmpty() ? QStringList() : SplitAtLineBreaks(S);
}

// Pasted text as the lines it inserts: split at its line breaks, and its tabs laid out as
// blanks in a document that does not keep them.
QStringList PastedLines(const QString& Text, const TCustomEasyEditSource& Doc) {
    QStringList lines = SplitLines(Text);
    if (!Doc.NeedTabs())
        for (QString& s : lines)
            if (s.contains(QLatin1Char('\t')))
                s = Doc.TabStopList().GetRealString(s);
    return lines;
}

// The primary selection of the X11 desktop: the text is asked for only when another program
// pastes it, so a selection growing key by key costs nothing. It serves the text of the range
// it was made for as long as the document has not changed since.
class TPrimarySelectionData : public QMimeData {
public:
    // The revision is taken now, together with the range: retrieveData compares it later, because
    // the same corners would name different text after an edit.
    TPrimarySelectionData(TCustomEasyEdit* Edit, QRect Rect, TEasySelType Type)
        : FEdit(Edit), FSource(Edit->EditSource()), FRect(Rect), FType(Type),
          FRevision(Edit->Lines().Revision()) {}
    QStringList formats() const override { return {KTextPlain}; }
    bool hasFormat(const QString& MimeType) const override { return MimeType == KTextPlain; }

protected:
    // Runs when the text is asked for, which may be long after the selection was made. The control
    // and its document must still exist, the control must still show that document, and the
    // revision must match; otherwise an empty QVariant says there is nothing to paste. FSource is
    // tested before it is dereferenced, so the order of the conditions matters.
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override {
        Q_UNUSED(Type);
        if (MimeType != KTextPlain || !FEdit || !FSource || FEdit->EditSource() != FSource ||
            FSource->Strings().Revision() != FRevision)
            return QVariant();
        return FEdit->LinesOfRange(FRect, FType).join(QLatin1Char('\n'));
    }

private:
    // The clipboard owns this object and may keep it longer than the control or the document
    // lives. QPointer turns null when its object is destroyed, which retrieveData relies on.
    QPointer<TCustomEasyEdit> FEdit;
    QPointer<TCustomEasyEditSource> FSource;
    QRect FRect;
    TEasySelType FType;
    quint64 FRevision;
};

// Null when no GUI application object exists; the callers here test the result before using it.
QClipboard* Clipboard() {
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

// Switches document options on for a scope; the old set comes back however the scope ends.
auto WithSourceOptions(TCustomEasyEditSource& Doc, std::initializer_list<TEasySourceOption> On) {
    const TEasySourceOptions old = Doc.Options();
    TEasySourceOptions now = old;
    for (TEasySourceOption o : On)
        now.Include(o);
    Doc.SetOptions(now);
    // The guard holds Doc by reference and the old options by value. The caller has to keep it in
    // a named variable: as a discarded temporary it would put the options back before the next
    // statement runs. Nested guards unwind inside out, so JumpToColumn within PasteStrings gives
    // back the set that PasteStrings switched on.
    return qScopeGuard([&Doc, old] { Doc.SetOptions(old); });
}

// Lowers the whole line, then raises each non-delimiter that starts the line or follows a
// delimiter. IsDelimiter counts positions from 1, so i + 1 asks about s[i] and i about the
// character before it. With blank as a delimiter, "foo BAR" becomes "foo bar" and then "Foo Bar".
QString CapitaliseLine(const QString& S, const TCustomEasyEditSource& Doc) {
    QString s = QLocale().toLower(S);
    for (int i = 0; i < s.size(); ++i) {
        const bool delim = Doc.IsDelimiter(s, i + 1);
        if (!delim && (i == 0 || Doc.IsDelimiter(s, i)))
            s[i] = s[i].toUpper();
    }
    return s;
}

// A character that is its own upper case is lowered, any other is raised, one for one, so the
// length stays the same: "aB1" becomes "Ab1".
QString ToggleCaseLine(const QString& S) {
    QString s = S;
    for (QChar& c : s) {
        const QChar u = c.toUpper();
        c = u == c ? c.toLower() : u;
    }
    return s;
}

} // namespace

// The record a selection step leaves in a recorded macro.
QByteArray TEasySelectBlockRecord::ToBytes() const {
    // Sixteen bytes: the two kinds at 0 and 1, the anchor's column at 4 and its line at 8, the
    // command code at 12 and the line-end flag at 13. The rest stay zero. The integers are copied
    // in the machine's own byte order. FromBytes reads the same offsets, so the two have to change
    // together.
    QByteArray b(16, '\0');
    char* d = b.data();
    d[0] = char(OldSelType);
    d[1] = char(NewSelType);
    std::memcpy(d + 4, &AnchorChar, 4);
    std::memcpy(d + 8, &AnchorLine, 4);
    d[12] = char(Code);
    d[13] = char(LineEnd ? 1 : 0);
    return b;
}

bool TEasySelectBlockRecord::FromBytes(const QByteArray& Bytes, TEasySelectBlockRecord& R) {
    // A short record is refused before R is touched; bytes beyond the sixteenth are ignored. The
    // kinds are not checked here, ReplaySelectBlock does that.
    if (Bytes.size() < 16)
        return false;
    const char* d = Bytes.constData();
    R.OldSelType = quint8(d[0]);
    R.NewSelType = quint8(d[1]);
    std::memcpy(&R.AnchorChar, d + 4, 4);
    std::memcpy(&R.AnchorLine, d + 8, 4);
    R.Code = quint8(d[12]);
    R.LineEnd = d[13] != 0;
    return true;
}

// ---- the selection model ------------------------------------------------------------------------

TEasySelType TCustomEasyEdit::ClipboardSelType() {
    return GClipboardSelType;
}

void TCustomEasyEdit::SetBlockSelMode(TEasyBlockSelMode Value) {
    if (Value == FBlockSelMode)
        return;
    FBlockSelMode = Value;
    // Sending the present selection through SetSelection again makes it obey the new mode: a
    // column block under bsStream becomes a stream with the same corners, and under ebsNone the
    // selection goes away.
    if (FSelType != slNone)
        SetSelection(FSelRect, FSelType);
}

// Turns the kind asked for into one the mode allows. slNone passes unchanged, so clearing works in
// every mode. Where column blocks are not possible, bsBlock gives no selection at all, while
// bsBoth falls back to a stream.
void TCustomEasyEdit::AdjustSelType(TEasySelType& Value) const {
    if (Value == slNone)
        return;
    switch (FBlockSelMode) {
    case bsStream:
        Value = slStream;
        break;
    case bsBlock:
        Value = CanSelectBlock() ? slBlock : slNone;
        break;
    case ebsNone:
        Value = slNone;
        break;
    case bsBoth:
        if (Value == slBlock && !CanSelectBlock())
            Value = slStream;
        break;
    }
}

// A stream is empty only when it ends at or before its start on one line; (5,1) to (0,2) is not
// empty, as it holds at least a line break. A block's right column belongs to it, so left equal to
// right is still one column wide, unless eoReduceBlockSel takes that column away.
bool TCustomEasyEdit::SelectionEmpty(QRect R, TEasySelType T) const {
    if (T == slNone || R.bottom() < R.top())
        return true;
    if (T == slStream)
        return R.top() == R.bottom() && R.left() >= R.right();
    return R.right() < R.left() || (FOptions.Contains(eoReduceBlockSel) && R.left() == R.right());
}

// Selection changes in this code pass through here, so the rules below hold for FSelRect and
// FSelType together: the kind fits the mode, the range is not empty, and slNone goes with the zero
// rectangle and cleared line-end flags. A command that records itself in a macro switches the
// recording state first, or this call would add a second record.
void TCustomEasyEdit::SetSelection(QRect Rect, TEasySelType Type) {
    TCustomEasyEditSource* doc = EditSource();
    if (doc->MacroState() == csRecordingMacro)
        doc->AddMacroRecordEx2(oprMacroSetSelection, int(Type), 0);
    // The mode is applied before emptiness is judged, because the answer depends on the final
    // kind: (3,1) to (3,1) is one column as a block but nothing as a stream.
    AdjustSelType(Type);
    if (!CanSelect() || SelectionEmpty(Rect, Type))
        Type = slNone;
    // Without positions past the line ends, a one-line selection cannot start at the end.
    if (Type != slNone && !doc->Options().Contains(srBeyondEol) && Rect.top() == Rect.bottom() &&
        Rect.left() >= doc->LineEndCol(Rect.top()) && Rect.right() > Rect.left())
        Type = slNone;
    if (Type == slNone) {
        Rect = NoSelRect();
        FLineEnd.FTopLeft = false;
        FLineEnd.FBottomRight = false;
    }
    // Setting what is already set ends here, with no repaint, no new primary selection offer and
    // no change notice. For slNone the old rectangle does not matter.
    if (Type == FSelType && (Type == slNone || Rect == FSelRect)) {
        FSelRect = Rect;
        return;
    }
    // Both ranges are repainted: lines leaving the selection need it as much as those joining it,
    // and the old corners are lost once the fields are assigned.
    InvalidateSelection(FSelRect, FSelType);
    FSelRect = Rect;
    FSelType = Type;
    InvalidateSelection(FSelRect, FSelType);
    // A list chosen from would replace the new selection: a waiting completion is dropped.
    StopAutoCompleteTimer();
    // The offer is built from FSelRect and FSelType, so it follows their assignment. While the
    // document has an update open, DoSelectionChanged is not called from here.
    OfferPrimarySelection();
    if (doc->UpdateCount() == 0)
        DoSelectionChanged();
}

bool TCustomEasyEdit::SelAvail() const {
    return FSelType != slNone;
}

void TCustomEasyEdit::SetSelType(TEasySelType Value) {
    SetSelection(FSelRect, Value);
}

// Tells whether a point is still a corner the selection could be extended from: either end of a
// stream, or one of the four corners of a block. SelectByNavigation and KeepSelectionAnchor use it
// to decide whether a remembered anchor still belongs to the selection.
bool TCustomEasyEdit::IsSelectionEdge(int Char, int Line) const {
    const QPoint p(Char, Line);
    if (FSelType == slStream)
        return p == FSelRect.topLeft() || p == EndOf(FSelRect);
    if (FSelType == slBlock)
        return (Line == FSelRect.top() || Line == FSelRect.bottom()) &&
               (Char == FSelRect.left() || Char == FSelRect.right());
    return false;
}

void TCustomEasyEdit::InvalidateSelection(QRect Rect, TEasySelType Type) {
    if (Type == slNone)
        return;
    // Whole lines are repainted whatever the columns. The minimum and maximum allow for a
    // rectangle whose corners are in the wrong order.
    InvalidateTextRange(0, EasyLineEnd, std::min(Rect.top(), Rect.bottom()),
                        std::max(Rect.top(), Rect.bottom()));
}

bool TCustomEasyEdit::GetSelectionOnLine(int Row, int Line, int& StartX, int& EndX,
                                         bool InPixels) const {
    const QRect r = FSelRect;
    if (FSelType == slStream) {
        int first, last;
        // A column at a wrap boundary is both the end of one row and the start of the next. The
        // line-end flags kept for the two corners say which row each belongs to.
        if (FWordWrap) {
            first = FWrapList->PointToWrapPoint(r.topLeft(), FLineEnd.FTopLeft).y();
            last = FWrapList->PointToWrapPoint(EndOf(r), FLineEnd.FBottomRight).y();
        } else {
            first = LineToDisplayLine(r.top());
            last = LineToDisplayLine(r.bottom());
        }
        if (Row < first || Row > last)
            return false;
        StartX = Row == first ? r.left() : 0;
        EndX = Row == last ? r.right() : INT_MAX;
        if (InPixels) {
            // In pixels, a row after the first starts at the text's left edge and a row before the
            // last runs to its right edge. Only the rows that hold a corner need that corner's own
            // position, worked out with its line-end flag.
            const bool fromStart = Row != first;
            const int sx = fromStart
                               ? GetTextLeft()
                               : TextToPixelPoint(QPoint(StartX, Line), FLineEnd.FTopLeft).x();
            const int ex = EndX == INT_MAX
                               ? GetTextRight()
                               : TextToPixelPoint(QPoint(EndX, Line), FLineEnd.FBottomRight).x();
            StartX = sx;
            EndX = ex;
        }
        return true;
    }
    if (FSelType != slBlock || Line < r.top() || Line > r.bottom())
        return false;
    StartX = std::min(r.left(), r.right());
    EndX = std::max(r.left(), r.right()) + (FOptions.Contains(eoReduceBlockSel) ? 0 : 1);
    if (InPixels) {
        StartX = TextToPixelPoint(QPoint(StartX, Line)).x();
        EndX = TextToPixelPoint(QPoint(EndX, Line)).x();
    }
    // A block reduced to no width, such as columns 4 to 4 with eoReduceBlockSel, reports nothing
    // selected on the row.
    return StartX < EndX;
}

// Turns the block's columns into a half-open span of the shown text: columns 2 to 5 give From 2
// and To 6, or To 5 with eoReduceBlockSel. To and even From may lie beyond a short line, so
// callers pad or clip. False means the span has no width.
bool TCustomEasyEdit::BlockSpanOnLine(const QString& Shown, QRect R, int& From, int& To) const {
    From = std::min(R.left(), R.right());
    To = std::max(R.left(), R.right()) + (FOptions.Contains(eoReduceBlockSel) ? 0 : 1);
    const int len = int(Shown.size());
    // A surrogate pair takes two columns; a block edge between them takes the whole pair.
    if (From > 0 && From < len && Shown[From].isLowSurrogate() && Shown[From - 1].isHighSurrogate())
        --From;
    if (To > 0 && To < len && Shown[To].isLowSurrogate() && Shown[To - 1].isHighSurrogate())
        ++To;
    return From < To;
}

QStringList TCustomEasyEdit::SelectedLines() const {
    return LinesOfRange(FSelRect, FSelType);
}

// Yields one entry for each line of the range, so the count survives a later paste. A stream is
// cut only on its first and last line: "abc", "defg", "hi" from (1,0) to (1,2) gives "bc", "defg",
// "h". A block is cut from the shown text and padded to equal width: columns 1 to 4 of "ab" give
// "b" and three blanks.
QStringList TCustomEasyEdit::LinesOfRange(QRect R, TEasySelType Type) const {
    QStringList out;
    if (Type == slNone || R.bottom() < R.top())
        return out;
    const TCustomEasyEditSource* doc = EditSource();
    const TEasyStrings& lines = doc->Strings();
    out.reserve(R.bottom() - R.top() + 1);
    for (int y = R.top(); y <= R.bottom(); ++y) {
        if (Type == slBlock) {
            // The columns as shown: a tab the block cuts through is its blanks, so the lines
            // paste back as the same rectangle.
            const QString shown = GetDisplayText(y);
            int from = 0, to = 0;
            // A row without width still adds an empty entry, otherwise the rows below would move
            // up by one when the lines are pasted.
            if (!BlockSpanOnLine(shown, R, from, to)) {
                out << QString();
                continue;
            }
            QString part = from < shown.size() ? shown.mid(from, to - from) : QString();
            PadRight(part, to - from);
            out << part;
            continue;
        }
        const QString raw = lines.GetStr(y);
        const int len = int(raw.size());
        // Selection columns count tabs as shown, while the raw string holds a tab as one
        // character, so the columns are converted first. The limit to the line's length covers a
        // corner that stands past its end.
        const int from = y == R.top() ? std::min(doc->GetRealChar(y, R.left()), len) : 0;
        const int to = y == R.bottom() ? std::min(doc->GetRealChar(y, R.right()), len) : len;
        out << raw.mid(from, std::max(0, to - from));
    }
    return out;
}

bool TCustomEasyEdit::InsideBlock(int Char, int Line) const {
    if (FSelType == slNone)
        return false;
    const int t = FSelRect.top(), b = FSelRect.bottom();
    const int l = FSelRect.left(), r = FSelRect.right();
    if (Line < t || Line > b)
        return false;
    if (FSelType == slBlock) {
        // The block's right column is its own unless the option reduces it.
        const int lo = std::min(l, r), hi = std::max(l, r);
        return Char >= lo && (FOptions.Contains(eoReduceBlockSel) ? Char < hi : Char <= hi);
    }
    // A stream's start counts as inside and its end does not. MoveBlockToCaret can therefore put
    // text exactly at the end of the selection, but refuses its start.
    if (Line == t && Char < l)
        return false;
    if (Line == b && Char >= r)
        return false;
    return true;
}

// ---- extending the selection --------------------------------------------------------------------

void TCustomEasyEdit::SelectByNavigation(TEasySelType OldSelType, TEasySelType NewSelType,
                                         bool LineEnd, const std::function<void()>& Callback,
                                         quint8 Code, QPoint Anchor) {
    // Works in two ways. With an old kind given and Anchor on an edge of the selection, the corner
    // at Anchor is the one that follows the caret. Otherwise a new range is spanned from Anchor,
    // which stays, to wherever the caret lands. Persistent blocks use the first way with the caret
    // as Anchor, ordinary Shift selection the second with FSelStart.
    TCustomEasyEditSource* doc = EditSource();
    AdjustSelType(NewSelType);
    QRect r = FSelRect;
    // One record for the whole step: the caret move inside it is not recorded again, or a
    // replay would move the caret twice.
    const bool recording = doc->MacroState() == csRecordingMacro;
    if (recording) {
        TEasySelectBlockRecord rec;
        rec.OldSelType = quint8(OldSelType);
        rec.NewSelType = quint8(NewSelType);
        rec.AnchorChar = Anchor.x();
        rec.AnchorLine = Anchor.y();
        rec.Code = Code;
        rec.LineEnd = LineEnd;
        TEasyUndoPayload payload;
        payload.Block = rec.ToBytes();
        payload.Value = rec.OldSelType;
        doc->AddMacroRecord(oprMacroSelectBlock, std::move(payload), 0);
        doc->SetMacroState(csRecordingMacroBlock);
    }
    // Recording resumes on every way out, also when the callback throws; the macro would otherwise
    // miss the steps that follow.
    const auto macroBack = qScopeGuard([doc, recording] {
        if (recording)
            doc->SetMacroState(csRecordingMacro);
    });
    QScopedValueRollback<int> keepSel(FSelUpdateCount, FSelUpdateCount + 1);
    // Saved here without being raised: moveCaret raises it only once the caret has moved, and the
    // end of the scope takes that back.
    QScopedValueRollback<int> keepLineEnd(FEndOfLineUpdateCount, FEndOfLineUpdateCount);
    ActivateForEdit();
    const auto moveCaret = [&] {
        if (Callback)
            Callback();
        else
            Navigate(Code);
        ++FEndOfLineUpdateCount;
        return CurrentPosition();
    };
    if (OldSelType != slNone && FSelType != slNone && IsSelectionEdge(Anchor.x(), Anchor.y())) {
        const QPoint c = moveCaret();
        // The edge that holds Anchor follows the caret, for rows and columns separately. With
        // block (2,1) to (6,4) and Anchor (6,4), moving to (7,4) sets bottom 4 and right 7. A
        // block one row high or one column wide does not show which edge is meant, so the side the
        // caret moved to decides.
        if (NewSelType == slBlock) {
            if (r.top() == r.bottom() ? r.top() < c.y() : r.top() < Anchor.y())
                r.setBottom(c.y());
            else
                r.setTop(c.y());
            if (r.left() == r.right() ? r.left() < c.x() : r.left() < Anchor.x())
                r.setRight(c.x());
            else
                r.setLeft(c.x());
        } else {
            if (Anchor != r.topLeft())
                r.setBottomRight(c);
            else
                r.setTopLeft(c);
            // When the moving end passes the fixed one, the corners change places. Extending (5,2)
            // to (8,3) from its end up to (3,1) gives (5,2) to (3,1) for a moment and then (3,1)
            // to (5,2); left as it was, the range would count as empty.
            if (r.bottom() < r.top() ||
                (r.top() == r.bottom() && r.right() < r.left() && !FWordWrap))
                r = TextRect(EndOf(r), r.topLeft());
        }
    } else {
        // Both corners start at Anchor and the one on the caret's side moves. From (4,3), a caret
        // at (1,3) gives (1,3) to (4,3), and one at (6,2) gives (6,2) to (4,3). A caret that did
        // not move leaves the corners equal, which for a stream means no selection.
        r = TextRect(Anchor, Anchor);
        const QPoint c = moveCaret();
        if (c.y() == Anchor.y()) {
            if (Anchor.x() < c.x())
                r.setRight(c.x());
            else
                r.setLeft(c.x());
        } else if (c.y() < Anchor.y()) {
            r.setTopLeft(c);
        } else {
            r.setBottomRight(c);
        }
    }
    // A block needs its columns and its rows in order independently of each other. The corners
    // (6,2) and (4,3) are right for a stream but as a block become (4,2) to (6,3).
    if (NewSelType == slBlock) {
        int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
        OrderInts(l, rt);
        OrderInts(t, b);
        r = TextRect(QPoint(l, t), QPoint(rt, b));
    }
    AdjustWordSelection(r, NewSelType);
    SetSelection(r, NewSelType);
    // The flags come after SetSelection, which clears them when it ends with no selection. The
    // corner under the caret takes the caret's flag, and the corner at Anchor takes the flag the
    // anchor had. The repaint below is needed because the flags can move a corner to another
    // wrapped row after SetSelection has already asked for its own.
    if (FSelType != slNone) {
        const QPoint c = CurrentPosition();
        if (c == FSelRect.topLeft())
            FLineEnd.FTopLeft = FLineEnd.FPos;
        if (c == EndOf(FSelRect))
            FLineEnd.FBottomRight = FLineEnd.FPos;
        if (LineEnd && Anchor == FSelRect.topLeft())
            FLineEnd.FTopLeft = true;
        if (LineEnd && Anchor == EndOf(FSelRect))
            FLineEnd.FBottomRight = true;
    }
    InvalidateSelection(FSelRect, FSelType);
}

void TCustomEasyEdit::SelectStreamBlock(quint8 Code) {
    // Persistent blocks are extended from the caret, and only if it stands on their edge.
    // Otherwise the range is built anew at each step from FSelStart, which KeepSelectionAnchor
    // must settle before the caret moves.
    if (FOptions.Contains(eoPersistentBlocks)) {
        SelectByNavigation(FSelType, slStream, FLineEnd.FPos, nullptr, Code, CurrentPosition());
        return;
    }
    KeepSelectionAnchor();
    SelectByNavigation(slNone, slStream, FLineEnd.FPos, nullptr, Code, FSelStart);
}

void TCustomEasyEdit::SelectSquareBlock(quint8 Code) {
    if (FOptions.Contains(eoPersistentBlocks)) {
        SelectByNavigation(FSelType, slBlock, FLineEnd.FPos, nullptr, Code, CurrentPosition());
        return;
    }
    KeepSelectionAnchor();
    SelectByNavigation(slNone, slBlock, FLineEnd.FPos, nullptr, Code, FSelStart);
}

void TCustomEasyEdit::ReplaySelectBlock(const QByteArray& Record) {
    TEasySelectBlockRecord r;
    // A record that is too short or names an unknown kind is ignored, so the casts to TEasySelType
    // below stay within the known values.
    if (!TEasySelectBlockRecord::FromBytes(Record, r) || r.OldSelType > slBlock ||
        r.NewSelType > slBlock)
        return;
    const QPoint caret = CurrentPosition();
    // The anchor comes from the caret and selection at replay time, so the macro works wherever it
    // is run: the end if the caret is at the selection's start, the start in other cases, and the
    // caret itself when nothing is selected.
    QPoint anchor = caret;
    if (SelAvail())
        anchor = caret == FSelRect.topLeft() ? EndOf(FSelRect) : FSelRect.topLeft();
    SelectByNavigation(TEasySelType(r.OldSelType), TEasySelType(r.NewSelType), r.LineEnd, nullptr,
                       r.Code, anchor);
}

void TCustomEasyEdit::KeepSelectionAnchor() {
    const QPoint caret = CurrentPosition();
    // With nothing selected, the place the caret is about to leave becomes the fixed end of the
    // new selection.
    if (!SelAvail()) {
        FSelStart = caret;
        return;
    }
    // A selection made by a command (select all, a paste, a found text) has no anchor of its
    // own: the corner away from the caret stays where it is.
    if (IsSelectionEdge(FSelStart.x(), FSelStart.y()))
        return;
    const QPoint start = FSelRect.topLeft();
    FSelStart = caret == start ? EndOf(FSelRect) : start;
}

void TCustomEasyEdit::AdjustWordSelection(QRect& Rect, TEasySelType Type) {
    // After a word was marked by MarkLineOrWord, a stream grows by whole words. GetWord reports
    // the word's first character counted from 1 and its end, so b - 1 and e are its edges as
    // columns. For b 5 and e 8, a left edge at 6 moves to 4 and a right edge at 6 moves to 8. A b
    // of 0 means there is no word there, and the edge stays.
    if (FSelState != seWord || Type != slStream)
        return;
    const TCustomEasyEditSource* doc = EditSource();
    int b = 0, e = 0;
    doc->GetWord(Rect.topLeft(), b, e, wsWord);
    if (b > 0 && Rect.left() >= b - 1 && Rect.left() <= e)
        Rect.setLeft(b - 1);
    doc->GetWord(EndOf(Rect), b, e, wsWord);
    if (b > 0 && Rect.right() >= b - 1 && Rect.right() <= e)
        Rect.setRight(e);
}

void TCustomEasyEdit::ToggleSelectionVisible(quint8 Code) {
    Q_UNUSED(Code);
    if (SelAvail()) {
        // Copied first, since SetSelection overwrites both fields. The stored range is shown again
        // once by the next call without a selection, which drops the flag as it does so.
        const QRect r = FSelRect;
        const TEasySelType t = FSelType;
        SetSelection(NoSelRect(), slNone);
        FStoredSelRect = r;
        FStoredSelType = t;
        FSelectionStored = true;
    } else if (FSelectionStored) {
        FSelectionStored = false;
        SetSelection(FStoredSelRect, FStoredSelType);
    }
}

void TCustomEasyEdit::Toggle(quint8 Code) {
    // Code 53 belongs to this control, which is repainted. Codes 54 and 55 flip flags in the
    // search settings object instead, and other codes do nothing.
    switch (Code) {
    case 53:
        SetOverwrite(!Overwrite());
        viewport()->update();
        break;
    case 54: {
        TEasySearchSettings* s = GetEasySearchSettings();
        s->SetCaseSensitive(!s->CaseSensitive());
        break;
    }
    case 55: {
        TEasySearchSettings* s = GetEasySearchSettings();
        s->SetRegularExpr(!s->RegularExpr());
        break;
    }
    default:
        break;
    }
}

// ---- line and word selections -------------------------------------------------------------------

void TCustomEasyEdit::SelectLine() {
    const int y = CurrentPosition().y();
    SetSelection(TextRect(QPoint(0, y), QPoint(0, y + 1)), slStream);
}

void TCustomEasyEdit::SelectWrapLine() {
    const QPoint caret = CurrentPosition();
    const int len = EditSource()->LineEndCol(caret.y());
    int from = 0, to = len;
    // With wrapping, the row comes from the caret and its line-end flag, since a caret on a wrap
    // boundary could belong to either row. An EndChar of INT_MAX marks the line's last row, which
    // runs to the end of the text. The line break is not included, unlike in SelectLine.
    if (FWordWrap) {
        const int index = FWrapList->IndexFromPoint(caret, FLineEnd.FPos).RealIndex;
        if (index >= 0 && index < FWrapList->Count()) {
            const TEasyWrapItem& e = (*FWrapList)[index];
            from = std::min(e.StartChar, len);
            to = e.EndChar == INT_MAX ? len : std::min(e.EndChar, len);
        }
    }
    SetSelection(TextRect(QPoint(from, caret.y()), QPoint(to, caret.y())), slStream);
}

void TCustomEasyEdit::SelectAll() {
    const int last = std::max(LineCount() - 1, 0);
    SetSelection(TextRect(QPoint(0, 0), QPoint(EditSource()->LineEndCol(last), last)), slStream);
}

void TCustomEasyEdit::SelectCaretLine() {
    const int y = CurrentPosition().y();
    {
        // The caret moves under a raised selection count and the line is selected afterwards.
        // FSelStart is then set to the line's start, so a later Shift step extends from there.
        QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
        SetCurrentPosition(QPoint(0, y));
    }
    SelectLine();
    FSelStart = QPoint(0, y);
}

void TCustomEasyEdit::MarkWord() {
    // Selects the word at the caret and puts the caret at its end, with FSelStart at its start.
    // GetWord counts the first character from 1: a word in columns 2 to 4 gives b 3 and e 5, hence
    // the stream from 2 to 5. Without a word, selection and caret stay as they are.
    const QPoint caret = CurrentPosition();
    int b = 0, e = 0;
    EditSource()->GetWord(caret, b, e, wsWord);
    if (b <= 0)
        return;
    QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
    SetSelection(TextRect(QPoint(b - 1, caret.y()), QPoint(e, caret.y())), slStream);
    SetCurrentPosition(QPoint(e, caret.y()));
    FSelStart = QPoint(b - 1, caret.y());
}

void TCustomEasyEdit::MarkLine() {
    FSelState = seSel;
    SelectCaretLine();
}

void TCustomEasyEdit::MarkLineOrWord() {
    // Set in both cases: while FSelState is seWord, AdjustWordSelection widens each later stream
    // step to whole words. MarkLine sets seSel and so extends by characters.
    FSelState = seWord;
    if (FOptions.Contains(eoDblClickLine))
        SelectCaretLine();
    else
        MarkWord();
}

bool TCustomEasyEdit::RowEndAtPixel(int X, int Y) const {
    if (!FWordWrap)
        return FLineEnd.FPos;
    // A pixel past a wrapped row's text stands at that row's end, not at the next row's start.
    const int lh = std::max(FPainter->GetDefaultLineHeight(), 1);
    const int row = FWindowLine + std::max(0, Y - GetTextTop()) / lh;
    int line = 0, startChar = 0, endChar = 0;
    // A row that ends at INT_MAX is the last of its line. No following row shares its end
    // position, so the flag is not needed.
    if (!DisplayRow(row, line, startChar, endChar) || endChar == INT_MAX)
        return false;
    const int cw = std::max(FPainter->GetDefaultCharWidth(), 1);
    // Whole character cells from the text's left edge are added to the row's first column. For a
    // row holding columns 40 to 80, with cells 8 pixels wide and X 330 pixels into the text, 40 +
    // 41 = 81 reaches 80 and the answer is true. The lower limits of 1 on cell width and line
    // height prevent a division by zero.
    return startChar + (X - GetTextLeft()) / cw >= endChar;
}

void TCustomEasyEdit::SetPosByMouse(int X, int Y) {
    // The flag is settled first because the conversion from pixel to text position takes it into
    // account.
    FLineEnd.FPos = RowEndAtPixel(X, Y);
    const QPoint p = PixelToTextPoint(QPoint(X, Y), FLineEnd.FPos);
    QScopedValueRollback<int> keepLineEnd(FEndOfLineUpdateCount, FEndOfLineUpdateCount + 1);
    QScopedValueRollback<int> keepSel(FSelUpdateCount, FSelUpdateCount + 1);
    // An unchanged text position can still need a repaint: at a wrap boundary, the new flag may
    // put the caret on another row.
    if (p != CurrentPosition())
        SetCurrentPosition(p);
    else
        viewport()->update();
}

void TCustomEasyEdit::MarkBlockBound(bool Begin) {
    // Serves both the begin and the end command. With a selection, the named corner moves to the
    // caret. Without one, the first call only remembers the caret in FBlockStart, and the second
    // spans the two places: begin at (2,1), then end at (5,3), selects (2,1) to (5,3). A range
    // whose end comes before its start selects nothing. A negative x means no place is remembered.
    const QPoint caret = CurrentPosition();
    if (SelAvail()) {
        QRect r = FSelRect;
        if (Begin)
            r.setTopLeft(caret);
        else
            r.setBottomRight(caret);
        SetSelection(r, FSelType);
        return;
    }
    if (FBlockStart.x() >= 0) {
        SetSelection(Begin ? TextRect(caret, FBlockStart) : TextRect(FBlockStart, caret), slStream);
    }
    FBlockStart = caret;
}

// ---- block commands -----------------------------------------------------------------------------

void TCustomEasyEdit::ProcessBlock(quint8 Code) {
    // Carries out a block command by its number and ignores numbers it does not know. Commands
    // that call back into this method, as ProcessWordAtCaret does, find the recording state
    // already switched and add no record of their own.
    TCustomEasyEditSource* doc = EditSource();
    // The command is the record: what it does inside is not recorded again.
    const bool recording = doc->MacroState() == csRecordingMacro;
    if (recording) {
        doc->AddMacroRecordEx2(oprMacroProcessBlock, Code, 0);
        doc->SetMacroState(csRecordingMacroBlockingState);
    }
    const auto macroBack = qScopeGuard([doc, recording] {
        if (recording)
            doc->SetMacroState(csRecordingMacro);
    });
    // For the commands that rewrite text. KeepCaret is true for case changes, which put the caret
    // back where it was, and false for indenting, which leaves it at the start of the block.
    const auto lines = [this](const std::function<QString(const QString&)>& F, bool KeepCaret) {
        TransformSelectedLines(F, KeepCaret);
    };
    switch (Code) {
    case 22:
        CopyBlock();
        break;
    case 23:
        CutBlock();
        break;
    case 24:
        PasteBlock();
        break;
    case 25:
    case 41:
        DeleteBlock();
        break;
    case 29:
        MarkBlockBound(true);
        break;
    case 38:
        MarkBlockBound(false);
        break;
    case 30:
        MoveBlockToCaret(false);
        break;
    case 40:
        MoveBlockToCaret(true);
        break;
    case 31:
        ProcessWordAtCaret(36);
        break;
    case 32:
        ProcessWordAtCaret(35);
        break;
    case 64:
        EnTabBlock();
        break;
    case 65:
        DeTabBlock();
        break;
    case 33: {
        const QString indent = BlockIndentText();
        lines([&](const QString& S) { return S.isEmpty() ? S : indent + S; }, false);
        break;
    }
    case 37: {
        // Only the length of the indent text counts here. Up to that many leading characters with
        // codes of 32 or below are taken off: for a length of 4, two leading blanks go completely
        // and six leave two. Text characters are not removed.
        const int n = int(BlockIndentText().size());
        lines(
            [n](const QString& S) {
                int k = 0;
                while (k < n && k < S.size() && S[k].unicode() <= 32)
                    ++k;
                return S.mid(k);
            },
            false);
        break;
    }
    case 34:
        SelectLine();
        break;
    case 35:
        lines([](const QString& S) { return QLocale().toUpper(S); }, true);
        break;
    case 36:
        lines([](const QString& S) { return QLocale().toLower(S); }, true);
        break;
    case 39:
        MarkWord();
        break;
    case 44:
        SelectAll();
        break;
    case 46:
        lines(ToggleCaseLine, true);
        break;
    case 58:
        SetSelection(NoSelRect(), slNone);
        break;
    case 59: {
        const TCustomEasyEditSource* source = doc;
        lines([source](const QString& S) { return CapitaliseLine(S, *source); }, true);
        break;
    }
    case 66:
        SelectWrapLine();
        break;
    case 72:
        CopyBriefBlock();
        break;
    case 74:
        CutLine();
        break;
    default:
        break;
    }
}

QString TCustomEasyEdit::BlockIndentText() const {
    // Tab and Shift+Tab on a block hand in their own indent text.
    if (!FIndentStr.isEmpty())
        return FIndentStr;
    // A negative indent setting counts as none.
    return QString(std::max(FBlockIndent, 0), QLatin1Char(' '));
}

void TCustomEasyEdit::ActivateForEdit() {
    // The document has one current position, which belongs to its active control. The control
    // losing that role gets the position stored in its own FCaret before the change; then the
    // document jumps to this control's caret. Editing commands call this first, otherwise they
    // would work at the other view's caret.
    TCustomEasyEditSource* doc = EditSource();
    if (doc->ActiveEdit() == this)
        return;
    if (auto* other = dynamic_cast<TCustomEasyEdit*>(doc->ActiveEdit()))
        other->FCaret = doc->CurrentPosition();
    doc->SetActiveEdit(this);
    QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
    doc->JumpTo(FCaret.x(), FCaret.y());
}

void TCustomEasyEdit::JumpToColumn(QPoint P) {
    // The column as it stands, also past a line's end or below the last line: the text put
    // there is padded out to it.
    TCustomEasyEditSource* doc = EditSource();
    const auto restore = WithSourceOptions(*doc, {srBeyondEol, srBeyondEof});
    doc->JumpTo(P.x(), P.y());
}

void TCustomEasyEdit::TransformSelectedLines(const std::function<QString(const QString&)>& F,
                                             bool KeepCaret) {
    // Rewrites the selected text line by line through F: collect, transform, delete the old text,
    // paste the new and select it again. If F changes nothing the method leaves before the first
    // edit, so the document is not touched.
    if (!SelAvail() || EditSource()->ReadOnly())
        return;
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    const QPoint caret = CurrentPosition();
    const TEasySelType kind = FSelType;
    const QRect rect = FSelRect;
    QStringList lines = SelectedLines();
    bool changed = false;
    int width = 0;
    for (QString& s : lines) {
        if (kind == slBlock) {
            // The blanks that pad a short line out to the block are not text of the line.
            int n = int(s.size());
            while (n > 0 && s[n - 1] == u' ')
                --n;
            s.truncate(n);
        }
        const QString t = F(s);
        changed = changed || t != s;
        s = t;
        width = std::max(width, int(s.size()));
    }
    if (!changed)
        return;
    QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
    TEasySourceUpdate update(*doc, oprOther);
    // Taken from the copied rectangle, because DeleteBlock clears the selection. JumpToColumn is
    // needed as the block's left column may lie past the end of its first line.
    const QPoint start =
        kind == slBlock ? QPoint(std::min(rect.left(), rect.right()), rect.top()) : rect.topLeft();
    DeleteBlock();
    JumpToColumn(start);
    PasteStrings(lines, kind);
    // PasteStrings selects a block by the width of its first line, but the lines may differ in
    // length here after trimming and F. The block is selected again by the widest: start column 3
    // and width 6 give right column 8, or 9 with eoReduceBlockSel.
    if (kind == slBlock && !lines.isEmpty() && width > 0) {
        const int right = start.x() + width - (FOptions.Contains(eoReduceBlockSel) ? 0 : 1);
        SetSelection(TextRect(start, QPoint(right, start.y() + int(lines.size()) - 1)), slBlock);
    }
    const QPoint to = KeepCaret ? caret : FSelType != slNone ? FSelRect.topLeft() : start;
    doc->JumpTo(to.x(), to.y());
}

void TCustomEasyEdit::ProcessWordAtCaret(quint8 Code) {
    TCustomEasyEditSource* doc = EditSource();
    if (doc->ReadOnly())
        return;
    ActivateForEdit();
    // Kept because MarkWord moves the caret to the end of the word. The word is selected just for
    // the command, and the caret then returns to its place.
    const QPoint caret = CurrentPosition();
    TEasySourceUpdate update(*doc, oprOther);
    MarkWord();
    if (SelAvail()) {
        ProcessBlock(Code);
        SetSelection(NoSelRect(), slNone);
    }
    doc->JumpTo(caret.x(), caret.y());
}

void TCustomEasyEdit::DeleteTextRange(int Line, int Char, TEasySelType SelType, int Count) {
    TCustomEasyEditSource* doc = EditSource();
    // Count is a number of columns, or EasyLineEnd for the rest of the line. Only a stream that
    // runs to the line end also removes the break and joins the next line; a block never joins
    // lines.
    doc->JumpTo(Char, Line);
    doc->DeleteString(Count);
    if (SelType == slStream && Count == EasyLineEnd)
        doc->JoinStrings();
}

void TCustomEasyEdit::DeleteBlock() {
    // A read-only document keeps its text and the selection with it.
    if (!SelAvail() || EditSource()->ReadOnly())
        return;
    TCustomEasyEditSource* doc = EditSource();
    TEasyStrings& lines = doc->Strings();
    ActivateForEdit();
    // Copies are used throughout, since the selection is cleared before the method ends.
    // BeginBlockUpdate must be matched by EndBlockUpdate, which is why the catch branch closes it
    // before passing the exception on.
    const QRect r = FSelRect;
    const TEasySelType kind = FSelType;
    TEasySourceUpdate update(*doc, oprDeleteBlock);
    // Lines folded away inside the selection are deleted with it, not unfolded first.
    const bool expandWas = doc->DoNotExpandLinesAutomatically();
    doc->SetDoNotExpandLinesAutomatically(true);
    const auto expandBack =
        qScopeGuard([doc, expandWas] { doc->SetDoNotExpandLinesAutomatically(expandWas); });
    doc->BeginBlockUpdate();
    try {
        const int count = lines.Count();
        if (kind == slStream && r.top() < count) {
            int t = r.top(), l = r.left(), b = r.bottom(), rt = r.right();
            // An end below the document, as SelectLine makes on the last line, is pulled back to
            // the end of the last line. A stream that starts below the document deletes nothing.
            if (b >= count) {
                b = count - 1;
                rt = doc->LineEndCol(b);
            }
            // Runs before the rest of the deletion, while line b still has its number and its fold
            // mark.
            DeleteFoldedBody(b, t == b ? l : 0, rt);
            if (t == b) {
                if (rt > l)
                    DeleteTextRange(t, l, slStream, rt - l);
            } else {
                if (rt > 0)
                    DeleteTextRange(b, 0, slStream, rt);
                for (int y = b - 1; y > t; --y)
                    DeleteTextRange(y, 0, slStream, EasyLineEnd);
                DeleteTextRange(t, l, slStream, EasyLineEnd);
            }
        } else if (kind == slBlock) {
            const int top = std::min(r.top(), count - 1);
            const int bottom = std::min(r.bottom(), count - 1);
            // Goes by display row from the bottom up and deletes from the lines those rows belong
            // to. In an empty document bottom is -1 and the loop does not start.
            for (int row = LineToDisplayLine(bottom); bottom >= 0 && row >= 0; --row) {
                const int y = DisplayLineToLine(row);
                if (y < top)
                    break;
                const QString shown = GetDisplayText(y);
                int from = 0, to = 0;
                // A line shorter than the block's left column has nothing to lose. On the others
                // the span is cut to the shown text.
                if (!BlockSpanOnLine(shown, r, from, to) || from >= shown.size())
                    continue;
                DeleteColumns(y, from, std::min<int>(to, int(shown.size())));
            }
        }
        SetSelection(NoSelRect(), slNone);
    } catch (...) {
        doc->EndBlockUpdate();
        throw;
    }
    doc->EndBlockUpdate();
}

void TCustomEasyEdit::DeleteColumns(int Line, int From, int To) {
    TCustomEasyEditSource* doc = EditSource();
    const QString raw = doc->Strings().GetStr(Line);
    // Without tabs, a shown column is also a character position and the span can be deleted
    // directly.
    if (!doc->NeedTabs() || !raw.contains(QLatin1Char('\t'))) {
        DeleteTextRange(Line, From, slBlock, To - From);
        return;
    }
    // Whole characters go: a tab the block cuts into leaves the blanks of its columns outside
    // the block, so the text beyond the block moves left by the block's width.
    const TTabStopList& tabs = doc->TabStopList();
    // Say the line is a tab 8 columns wide followed by "ab", and columns 2 up to 5 go. Both edges
    // fall in the tab; dif is above 0 because To lies inside it, so last moves past it, giving c0
    // 0 and c1 8. The tab is deleted and 2 + 3 = 5 blanks are inserted. The "a" moves from column
    // 8 to 5, by the 3 columns the block covers.
    int dif = 0, alen = 0;
    const int first = tabs.PosToRealPos(raw, From);
    int last = tabs.PosToRealPos(raw, To, dif, alen);
    if (dif > 0)
        ++last;
    last = std::min<int>(last, int(raw.size()));
    const int c0 = tabs.RealPosToPos(raw, first);
    const int c1 = tabs.RealPosToPos(raw, last);
    DeleteTextRange(Line, c0, slBlock, c1 - c0);
    const int keep = (From - c0) + std::max(0, c1 - To);
    if (keep > 0) {
        doc->JumpTo(c0, Line);
        doc->InsertString(QString(keep, QLatin1Char(' ')));
    }
}

void TCustomEasyEdit::DeleteFoldedBody(int Line, int From, int To) {
    TCustomEasyEditSource* doc = EditSource();
    TEasyStrings& lines = doc->Strings();
    // Applies only where the line is collapsed, hidden lines are allowed, both collapse options
    // are on and the next line really is hidden.
    if (!doc->Options().Contains(srAllowHiddenLines) ||
        !FCollapseOptions.Contains(coPaintCollapsedButtons) ||
        !FCollapseOptions.Contains(coShowCollapsedHints) || !lines.GetCollapsed(Line) ||
        Line + 1 >= lines.Count() || lines.GetVisible(Line + 1))
        return;
    QString mark = lines.GetHiddenMark(Line);
    if (mark.isEmpty())
        mark = QStringLiteral("...");
    const int textEnd = doc->LineEndCol(Line);
    // Only a selection that goes into the fold mark takes the folded lines: one that ends at
    // the end of the line's text leaves them.
    if (From >= textEnd + int(mark.size()) || To <= textEnd)
        return;
    // The folded body is the run of hidden lines below whose level is at least that of its first
    // line. A visible line or a lower level ends it.
    const int first = Line + 1;
    const int level = lines.GetHiddenLevel(first);
    int last = first;
    while (last + 1 < lines.Count() && !lines.GetVisible(last + 1) &&
           lines.GetHiddenLevel(last + 1) >= level)
        ++last;
    // From the last line up, each is emptied and then joined to the end of the line above, so the
    // remaining numbers stay valid. slBlock keeps DeleteTextRange from making a join of its own,
    // which would pull up the line below instead.
    for (int k = last; k >= first; --k) {
        DeleteTextRange(k, 0, slBlock, EasyLineEnd);
        doc->JumpTo(doc->LineEndCol(k - 1), k - 1);
        doc->JoinStrings();
    }
}

void TCustomEasyEdit::CopySelectionToClipboard() {
    QClipboard* clip = Clipboard();
    if (!clip)
        return;
    if (!SelAvail()) {
        // Copying with nothing selected normally leaves the clipboard as it was; with
        // eoForceCutCopy it is emptied.
        if (FOptions.Contains(eoForceCutCopy))
            clip->clear(QClipboard::Clipboard);
        return;
    }
    // The clipboard takes ownership of the object. The kind travels as a decimal number next to
    // the text, so PasteBlock can tell a column block from a stream.
    auto* mime = new QMimeData;
    mime->setText(SelectedLines().join(QLatin1Char('\n')));
    mime->setData(KSelectionKindFormat, QByteArray::number(int(FSelType)));
    clip->setMimeData(mime, QClipboard::Clipboard);
    GClipboardSelType = FSelType;
}

void TCustomEasyEdit::CopyBlock() {
    CopySelectionToClipboard();
    if (FOptions.Contains(eoDeselectOnCutCopy))
        SetSelection(NoSelRect(), slNone);
}

void TCustomEasyEdit::CutBlock() {
    // Cutting from a read-only document is a plain copy, and the selection stays.
    if (!SelAvail() || EditSource()->ReadOnly()) {
        CopySelectionToClipboard();
        return;
    }
    // Copied without deselecting first: the selection is what gets deleted.
    CopySelectionToClipboard();
    DeleteBlock();
    if (FOptions.Contains(eoDeselectOnCutCopy))
        SetSelection(NoSelRect(), slNone);
}

void TCustomEasyEdit::CopyBriefBlock() {
    if (SelAvail()) {
        CopyBlock();
        return;
    }
    // Without a selection, the caret's whole line with its break is copied. The selection exists
    // only for that moment and is cleared whatever the deselect option says.
    SelectLine();
    CopySelectionToClipboard();
    SetSelection(NoSelRect(), slNone);
}

void TCustomEasyEdit::CutLine() {
    TCustomEasyEditSource* doc = EditSource();
    if (doc->ReadOnly())
        return;
    TEasySourceUpdate update(*doc, oprOther);
    if (SelAvail()) {
        const QRect r = FSelRect;
        const int last = r.right() == 0 && r.bottom() > r.top() ? r.bottom() : r.bottom() + 1;
        SetSelection(TextRect(QPoint(0, r.top()), QPoint(0, last)), slStream);
        CutBlock();
        return;
    }
    // With nothing selected, the line at the caret is selected by command 34 and cut by command
    // 23.
    ProcessBlock(34);
    ProcessBlock(23);
}

bool TCustomEasyEdit::NeedDeleteBlock() const {
    // Persistent blocks take precedence: with them on, a paste leaves the selected text in place
    // even if eoOverwriteBlocks is set.
    return FOptions.Contains(eoOverwriteBlocks) && !FOptions.Contains(eoPersistentBlocks) &&
           SelAvail();
}

bool TCustomEasyEdit::CanPaste() const {
    QClipboard* clip = Clipboard();
    const QMimeData* mime = clip ? clip->mimeData(QClipboard::Clipboard) : nullptr;
    // Looks at the clipboard only; whether the document can be changed is tested by PasteBlock
    // itself.
    return mime && mime->hasText();
}

void TCustomEasyEdit::PasteBlock() {
    QClipboard* clip = Clipboard();
    if (!clip || EditSource()->ReadOnly())
        return;
    TCustomEasyEditSource* doc = EditSource();
    const QMimeData* mime = clip->mimeData(QClipboard::Clipboard);
    // Only this program's own copies can be column blocks.
    TEasySelType kind = slStream;
    if (mime && mime->hasFormat(KSelectionKindFormat) &&
        mime->data(KSelectionKindFormat).toInt() == int(slBlock))
        kind = slBlock;
    // Updated on a paste as well, so ClipboardSelType reports a stream once text of another
    // program has been pasted.
    GClipboardSelType = kind;
    QStringList lines = mime && mime->hasText() ? PastedLines(mime->text(), *doc) : QStringList();
    // Nothing to paste leaves the selection as it is.
    if (lines.isEmpty())
        return;
    ActivateForEdit();
    TEasySourceUpdate update(*doc, oprInsert);
    if (NeedDeleteBlock()) {
        const QRect r = FSelRect;
        const TEasySelType was = FSelType;
        DeleteBlock();
        // Deleting a stream leaves the caret at its start. Deleting a block may not, since rows
        // too short to reach it are skipped, so the caret is sent to the block's upper left
        // corner.
        if (was == slBlock)
            JumpToColumn(QPoint(std::min(r.left(), r.right()), r.top()));
    }
    // The handler works on a copy of the lines and may change them. It runs after the selected
    // text is gone. If it leaves no lines, PasteStrings returns without inserting.
    if (OnBeforePaste) {
        TEasyStrings strings;
        strings.Assign(lines);
        DoBeforePaste(strings);
        lines = strings.ToStringList();
    }
    PasteStrings(lines, kind);
    // PasteStrings leaves the inserted text selected, which is kept only with persistent blocks.
    if (!FOptions.Contains(eoPersistentBlocks))
        SetSelection(NoSelRect(), slNone);
}

void TCustomEasyEdit::PasteStrings(const QStringList& AStrings, TEasySelType ASelType) {
    if (AStrings.isEmpty() || EditSource()->ReadOnly())
        return;
    TCustomEasyEditSource* doc = EditSource();
    TEasyStrings& buffer = doc->Strings();
    ActivateForEdit();
    // Inserts the lines at the caret and selects what was inserted. The start position is fixed
    // here because the writing below moves the caret many times. Three cases follow: a single
    // line, a stream of several lines, and a column block.
    const QPoint caret = CurrentPosition();
    const int x = caret.x();
    const int y = caret.y();
    const int n = int(AStrings.size());
    TEasyNavigateBackLinesList& nav = buffer.NavigateBackLines();
    const bool navLocked = nav.AddingLocked();
    // Locked while the caret jumps between the lines being written. The lock is lifted at the end
    // to place a single mark for the whole paste, and the guard then puts the earlier state back.
    nav.SetAddingLocked(true);
    const auto navBack = qScopeGuard([&nav, navLocked] { nav.SetAddingLocked(navLocked); });
    QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
    // Blanks at the end of pasted lines are text like any other: nothing is trimmed while the
    // caret moves between the lines being written.
    const auto options = WithSourceOptions(*doc, {srLeaveTrailSpaces});
    // Width in shown columns: in a document with tabs, a tab counts as the columns it fills from
    // the start of the string.
    const auto widthOf = [doc](const QString& S) {
        return doc->NeedTabs() ? doc->TabStopList().RealPosToPos(S, int(S.size())) : int(S.size());
    };
    {
        TEasySourceUpdate update(*doc, oprInsertBlock);
        doc->BeginBlockUpdate();
        try {
            // Lines the text goes to below the end of the document are made first.
            const int needed = ASelType == slBlock ? y + n : y + 1;
            for (int before = -1; buffer.Count() < needed && buffer.Count() != before;) {
                // A line the document refuses to break ends it (a read-only line).
                before = buffer.Count();
                const int last = std::max(buffer.Count() - 1, 0);
                doc->JumpTo(doc->LineEndCol(last), last);
                doc->BreakString();
            }
            JumpToColumn(caret);
            if (n == 1) {
                const QString& s = AStrings.front();
                doc->InsertString(s);
                const QString line = buffer.GetStr(y);
                int endX = x + int(s.size());
                // The inserted tabs take a width that depends on where they stand, so the end is
                // found through the finished line: column to character index, plus the inserted
                // length, and back to a column.
                if (doc->NeedTabs()) {
                    const int p = doc->TabStopList().PosToRealPos(line, x);
                    endX = doc->TabStopList().RealPosToPos(line, p + int(s.size()));
                }
                SetSelection(TextRect(caret, QPoint(endX, y)), slStream);
                // After a one-line block the caret goes to the same column one line down, so that
                // repeated pastes stack up as a column.
                if (ASelType == slBlock)
                    doc->JumpTo(x, y + 1);
                else
                    doc->JumpTo(endX, y);
            } else if (ASelType != slBlock) {
                // The line is broken first, and its tail becomes the line that the last string is
                // put in front of. Pasting A, B, C between "xy" and "z" gives "xyA" and "z", then
                // "Cz", and then B goes into a new line broken off before "Cz": "xyA", "B", "Cz".
                doc->BreakString();
                doc->InsertString(AStrings.front());
                doc->JumpTo(0, y + 1);
                doc->InsertString(AStrings.back());
                for (int i = 1; i < n - 1; ++i) {
                    doc->JumpTo(0, y + i);
                    doc->BreakString();
                    doc->InsertString(AStrings[i]);
                }
                const int endX = widthOf(AStrings.back());
                doc->JumpTo(endX, y + n - 1);
                SetSelection(TextRect(caret, QPoint(endX, y + n - 1)), slStream);
            } else {
                // A column block: every line at the same column, the lines below taken as
                // they come.
                for (int i = n - 1; i >= 0; --i) {
                    JumpToColumn(QPoint(x, y + i));
                    doc->InsertString(AStrings[i]);
                }
                // The rows were written from the bottom up, so the caret is brought to the last
                // one.
                JumpToColumn(QPoint(x, y + n - 1));
                // The first line's width stands for the block, as LinesOfRange pads its rows to
                // one width. The right column belongs to the block unless reduced: x 4 and width 3
                // give 6, or 7 with eoReduceBlockSel. With word wrap no block is selected.
                const int width = widthOf(AStrings.front());
                if (FWordWrap || width == 0) {
                    SetSelection(NoSelRect(), slNone);
                } else {
                    const int right = x + width - (FOptions.Contains(eoReduceBlockSel) ? 0 : 1);
                    SetSelection(TextRect(caret, QPoint(right, y + n - 1)), slBlock);
                }
            }
        } catch (...) {
            doc->EndBlockUpdate();
            throw;
        }
        doc->EndBlockUpdate();
    }
    nav.SetAddingLocked(false);
    doc->PlaceNavigateBackMark(y, x, caret, true);
}

bool TCustomEasyEdit::MoveBlockToCaret(bool Move) {
    const QPoint caret = CurrentPosition();
    // Text cannot be moved or copied into itself, so a caret inside the selection makes the
    // command fail with false and without a change.
    if (!SelAvail() || InsideBlock(caret.x(), caret.y()) || EditSource()->ReadOnly())
        return false;
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    // Text and kind are taken before the deletion, which clears the selection.
    const QStringList lines = SelectedLines();
    const TEasySelType kind = FSelType;
    QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
    doc->LockUndo();
    try {
        TEasySourceUpdate update(*doc, oprOther);
        QPoint target = caret;
        if (Move) {
            // The caret keeps its place in the text the deletion moves.
            PushPosition(caret);
            // The position is popped when this block ends, after DeleteBlock, and also when
            // DeleteBlock throws, so each push has its pop. Moving columns 0 to 2 of a line to a
            // caret at column 5 of the same line gives a target of 3.
            const auto pop = qScopeGuard([&] { target = PopPosition(); });
            DeleteBlock();
        }
        SetSelection(NoSelRect(), slNone);
        JumpToColumn(target);
        PasteStrings(lines, kind);
    } catch (...) {
        doc->UnlockUndo();
        throw;
    }
    doc->UnlockUndo();
    return true;
}

// ---- the primary selection ----------------------------------------------------------------------

void TCustomEasyEdit::OfferPrimarySelection() {
    QClipboard* clip = Clipboard();
    // Only some desktops have a primary selection. Clearing the selection leaves the earlier offer
    // in place, and during a middle-button paste no offer is made, since the pasted text is
    // selected for a moment.
    if (!clip || !clip->supportsSelection() || FSelType == slNone || FPastingPrimary)
        return;
    clip->setMimeData(new TPrimarySelectionData(this, FSelRect, FSelType), QClipboard::Selection);
}

void TCustomEasyEdit::PastePrimarySelection() {
    QClipboard* clip = Clipboard();
    TCustomEasyEditSource* doc = EditSource();
    if (!clip || !clip->supportsSelection() || doc->ReadOnly())
        return;
    // Read before anything is edited: if the offer is this program's own, the first change to its
    // document raises the revision and retrieveData would give nothing.
    const QString text = clip->text(QClipboard::Selection);
    const QStringList lines = PastedLines(text, *doc);
    if (lines.isEmpty())
        return;
    // Our own offer serves its range only while the text is unchanged: this paste changes it,
    // so what was selected is offered as plain text and a further middle click pastes it again.
    const bool ours = clip->ownsSelection();
    ActivateForEdit();
    {
        QScopedValueRollback<bool> pasting(FPastingPrimary, true);
        TEasySourceUpdate update(*doc, oprInsert);
        // The middle button inserts at the click; the selection elsewhere stays text.
        SetSelection(NoSelRect(), slNone);
        PasteStrings(lines, slStream);
        SetSelection(NoSelRect(), slNone);
    }
    // Done after the edit, once the flag that holds back offers has been released. The text read
    // above is offered rather than the lines, so tabs turned into blanks by PastedLines are still
    // tabs in it.
    if (ours) {
        auto* data = new QMimeData;
        data->setText(text);
        clip->setMimeData(data, QClipboard::Selection);
    }
}

// ---- notices ------------------------------------------------------------------------------------

void TCustomEasyEdit::SelectionSourceNotify(TCustomEasyEditSource* Sender,
                                            const TEasyNotice& Notice) {
    // Keeps two things in step with the document. An edit makes the place remembered by
    // MarkBlockBound stale, so it is forgotten. The line offsets are dropped from the first
    // changed line on; those above remain valid, which saves measuring a long text again. Notices
    // of other kinds, and empty ranges, leave the offsets alone.
    if (std::holds_alternative<TEasyShiftNotice>(Notice))
        return;
    TEasyChangedRange range;
    if (const auto* change = std::get_if<TEasyChangeNotice>(&Notice)) {
        range = change->Range;
        if (change->States.Contains(csEdit))
            FBlockStart = QPoint(-1, -1);
    } else if (const auto* lines = std::get_if<TEasyLinesNotice>(&Notice)) {
        range = lines->Range;
    } else {
        return;
    }
    if (!range.IsEmpty())
        FLineOffsets.Invalidate(range.FirstLine, Sender->Strings().Revision());
}

// ---- clipboard, undo and offsets ----------------------------------------------------------------

void TCustomEasyEdit::Clear() {
    EditSource()->Clear();
}

void TCustomEasyEdit::Undo() {
    // Made active first, so that the document's caret is this control's while the step is taken
    // back.
    ActivateForEdit();
    EditSource()->Undo();
}

void TCustomEasyEdit::Redo() {
    ActivateForEdit();
    EditSource()->Redo();
}

bool TCustomEasyEdit::CanUndo() const {
    return EditSource()->UndoAvailable();
}

bool TCustomEasyEdit::CanRedo() const {
    return EditSource()->RedoAvailable();
}

void TCustomEasyEdit::ClearUndo() {
    EditSource()->ClearUndoRedo();
}

int TCustomEasyEdit::TextPointToPos(QPoint APoint) const {
    const TCustomEasyEditSource* doc = EditSource();
    const TEasyStrings& lines = doc->Strings();
    // Offset of the line's start plus the character index within the line. Columns become indexes
    // where tabs are kept, and a column past the end counts as the end, as does EasyLineEnd. The
    // sum is made in 64 bits and limited to INT_MAX, so a very long text does not wrap to a
    // negative offset.
    const int line = std::max(APoint.y(), 0);
    const qint64 start = FLineOffsets.LineStart(lines, line);
    const int len = lines.GetLength(line);
    int ch = std::max(APoint.x(), 0);
    if (ch == EasyLineEnd)
        ch = len;
    else if (doc->NeedTabs() && line < lines.Count())
        ch = doc->TabStopList().PosToRealPos(lines.GetStr(line), ch);
    return int(std::min<qint64>(start + std::min(ch, len), INT_MAX));
}

QPoint TCustomEasyEdit::PosToTextPoint(int Pos) const {
    const TCustomEasyEditSource* doc = EditSource();
    const TEasyStrings& lines = doc->Strings();
    qint64 start = 0;
    // The reverse of TextPointToPos: LineOf finds the line and hands back its start, and the rest
    // is the index in that line, turned into a shown column where tabs are kept. An offset before
    // the line's start gives column 0.
    const int line = FLineOffsets.LineOf(lines, Pos, start);
    int col = int(std::clamp<qint64>(qint64(Pos) - start, 0, INT_MAX));
    if (col > 0 && doc->NeedTabs() && line < lines.Count())
        col = doc->TabStopList().RealPosToPos(lines.GetStr(line), col);
    return QPoint(col, line);
}

int TCustomEasyEdit::GetTextLen() const {
    return int(std::min<qint64>(FLineOffsets.TextLength(Lines()), INT_MAX));
}

qint64 TCustomEasyEdit::OffsetLinesMeasured() const {
    return FLineOffsets.LinesMeasured();
}

void TCustomEasyEdit::ResetOffsetLinesMeasured() {
    FLineOffsets.ResetLinesMeasured();
}

int TCustomEasyEdit::AccessSelStart() const {
    const QPoint at = FSelType != slNone ? FSelRect.topLeft() : CurrentPosition();
    const int breakLength = Lines().LineBreak() == lbCRLF ? 2 : 1;
    const int line = std::clamp(at.y(), 0, std::max(Lines().Count(), 0));
    return SelStart() - line * (2 - breakLength);
}

QPoint TCustomEasyEdit::AccessSelStartPlace() const {
    // The character index TextPointToPos counts for the place.
    const QPoint at = FSelType != slNone ? FSelRect.topLeft() : CurrentPosition();
    const TCustomEasyEditSource* doc = EditSource();
    const TEasyStrings& lines = doc->Strings();
    const int line = std::clamp(at.y(), 0, std::max(lines.Count(), 0));
    const int len = lines.GetLength(line);
    int ch = std::max(at.x(), 0);
    if (ch == EasyLineEnd)
        ch = len;
    else if (doc->NeedTabs() && line < lines.Count())
        ch = doc->TabStopList().PosToRealPos(lines.GetStr(line), ch);
    return QPoint(std::min(ch, len), line);
}

int TCustomEasyEdit::SelStart() const {
    return TextPointToPos(FSelType != slNone ? FSelRect.topLeft() : CurrentPosition());
}

void TCustomEasyEdit::SetSelStart(int Value) {
    SetSelection(NoSelRect(), slNone);
    SetCurrentPosition(PosToTextPoint(Value));
}

int TCustomEasyEdit::SelLength() const {
    if (FSelType == slNone)
        return 0;
    // A stream's text is the text between its two offsets.
    if (FSelType == slStream)
        return std::max(0, TextPointToPos(EndOf(FSelRect)) - TextPointToPos(FSelRect.topLeft()));
    // A block is counted by its text, with padding and two characters for each break between rows:
    // 3 rows of 4 columns make 12 + 4 = 16.
    return int(SelText().size());
}

void TCustomEasyEdit::SetSelLength(int Value) {
    if (Value == SelLength())
        return;
    // The selection's start stays and its end moves. The sum is formed in 64 bits and held between
    // 0 and INT_MAX. A negative length puts the end before the start, which SetSelection treats as
    // empty and so clears the selection.
    const QPoint anchor = FSelType != slNone ? FSelRect.topLeft() : CurrentPosition();
    const QPoint end =
        PosToTextPoint(int(std::clamp<qint64>(qint64(TextPointToPos(anchor)) + Value, 0, INT_MAX)));
    EnsureVisible(end);
    SetSelection(TextRect(anchor, end), slStream);
}

QString TCustomEasyEdit::SelText() const {
    return SelectedLines().join(QStringLiteral("\r\n"));
}

void TCustomEasyEdit::SetSelText(const QString& Value) {
    // Setting the text that is already selected changes nothing.
    if (EditSource()->ReadOnly() || Value == SelText())
        return;
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    const QStringList lines = SplitLines(Value);
    QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
    doc->LockUndo();
    try {
        if (SelAvail()) {
            const QRect r = FSelRect;
            const TEasySelType kind = FSelType;
            TEasySourceUpdate update(*doc, oprInsert);
            // The new text goes in with the kind of the old, so a block is replaced by a block at
            // its upper left corner. An empty value has no lines: PasteStrings returns at once and
            // only the deletion remains.
            DeleteBlock();
            if (kind == slBlock)
                JumpToColumn(QPoint(std::min(r.left(), r.right()), r.top()));
            PasteStrings(lines, kind);
        } else {
            PasteStrings(lines, slStream);
        }
    } catch (...) {
        doc->UnlockUndo();
        throw;
    }
    doc->UnlockUndo();
}

void TCustomEasyEdit::GetSelectionPoints(QPoint& PSelStart, QPoint& PSelEnd) const {
    PSelStart = FSelStart;
    PSelEnd = FSelEnd;
}

void TCustomEasyEdit::SetSelPoints(QPoint Val1, QPoint Val2) {
    // An x of -1 means that point is left as it is.
    if (Val1.x() != -1)
        FSelStart = Val1;
    if (Val2.x() != -1)
        FSelEnd = Val2;
    // Points set from outside start a new series of vertical moves.
    FVertNavigateFlag = false;
}

void TCustomEasyEdit::TempHighlightLineWithStyle(int Index, const QString& StyleName) {
    // An unknown style name is ignored.
    const int style = FLineStyles->IndexOfName(StyleName);
    if (style >= 0)
        EditSource()->TempHighlightLine(Index, style);
}

// ---- brackets -----------------------------------------------------------------------------------

void TCustomEasyEdit::FindBracket(quint8 Code) {
    Q_UNUSED(Code);
    TCustomEasyEditSource* doc = EditSource();
    const QPoint caret = CurrentPosition();
    const QString s = doc->Strings().Get(caret.y());
    // Only the character the caret stands in front of is looked at; past the end of the line there
    // is none. An opening bracket is searched forwards, a closing one backwards, and p returns the
    // partner's place. Without a partner the caret does not move.
    if (caret.x() < 0 || caret.x() >= s.size())
        return;
    const QChar ch = s[caret.x()];
    static const QString opening = QStringLiteral("(<[{");
    static const QString closing = QStringLiteral(")>]}");
    QPoint p = caret;
    bool found = false;
    ActivateForEdit();
    TEasySourceUpdate update(*doc, oprNavigate);
    if (opening.contains(ch))
        found = doc->FindCloseBracket(ch, p);
    else if (closing.contains(ch))
        found = doc->FindOpenBracket(ch, p);
    if (found)
        doc->JumpTo(p.x(), p.y());
}

bool TCustomEasyEdit::BracketCounts(QPoint P, QPoint* Before) const {
    // FBracketIntervals holds four integers per interval: start column, start line, end column,
    // end line, with both ends inside. No intervals, or more than the limit, means every bracket
    // counts.
    const int n = int(FBracketIntervals.size());
    if (n == 0 || n > TEasyBlockMatch::MaxIntervalInts)
        return true;
    const auto from = [&](int K) {
        return QPoint(FBracketIntervals[size_t(K) * 4], FBracketIntervals[size_t(K) * 4 + 1]);
    };
    const auto to = [&](int K) {
        return QPoint(FBracketIntervals[size_t(K) * 4 + 2], FBracketIntervals[size_t(K) * 4 + 3]);
    };
    const auto notAfter = [](QPoint A, QPoint B) {
        return A.y() < B.y() || (A.y() == B.y() && A.x() <= B.x());
    };
    // The intervals are in text order: the last one starting at or before P decides.
    int lo = 0, hi = n / 4;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (notAfter(from(mid), P))
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search leaves lo at the first interval that starts after P, so lo - 1 is the candidate.
    // With intervals (0,1) to (5,3) and (0,8) to (2,9), P (1,5) picks the first, whose end lies
    // before P: the answer is false and Before becomes (5,3). A P ahead of every interval gives
    // Before (-1,-1).
    const int k = lo - 1;
    if (k >= 0 && notAfter(P, to(k)))
        return true;
    if (Before)
        *Before = k >= 0 ? to(k) : QPoint(-1, -1);
    return false;
}

void TCustomEasyEdit::RepaintBracket(QPoint P) {
    // Negative coordinates stand for no bracket. A pixel position of INT_MAX means the place has
    // none in the window, yet the minimap line is still refreshed.
    if (P.x() < 0 || P.y() < 0)
        return;
    const QPoint px = TextToPixelPoint(P);
    if (px.x() != INT_MAX && px.y() != INT_MAX)
        viewport()->update(
            QRect(px, QSize(FPainter->GetDefaultCharWidth(), FPainter->GetDefaultLineHeight())));
    InvalidateMinimap(P.y(), P.y());
}

void TCustomEasyEdit::UnhighlightBrackets() {
    // The old places are repainted before they are forgotten.
    RepaintBracket(FOpenBracket);
    RepaintBracket(FCloseBracket);
    FOpenBracket = QPoint(-1, -1);
    FCloseBracket = QPoint(-1, -1);
}

void TCustomEasyEdit::HighlightBrackets() {
    UnhighlightBrackets();
    TCustomEasyEditSource* doc = EditSource();
    const QPoint caret = CurrentPosition();
    if (caret.y() >= LineCount())
        return;
    // The bracket index comes from the text, not the highlighting: as far as the window shows.
    // Far below the indexed part (a jump into a long file just opened) the pair is looked for
    // once the background pass has indexed that far.
    const int indexTo = std::max(caret.y(), DisplayLineToLine(WindowLastLine()));
    if (indexTo - doc->BracketStr() > TCustomEasyEditSource::ProvisionalGap) {
        FBracketsPending = true;
        StartBackgroundParse();
        return;
    }
    FBracketsPending = false;
    doc->IndexBracketsToLine(indexTo);
    // The bracket lists count characters, not shown columns, so the caret is converted here and
    // the pair found is converted back below.
    const QPoint at(doc->GetRealChar(caret.y(), caret.x()), caret.y());
    QPoint open(-1, -1), close(-1, -1);
    for (const TEasyBracketsList* list : {doc->CurlyBrackets(), doc->RoundBrackets(),
                                          doc->SquareBrackets(), doc->AngleBrackets()}) {
        if (!list)
            continue;
        int tried = 0;
        // Goes backwards from the last bracket not after the caret, through each kind in turn. The
        // first opening bracket whose partner lies beyond the caret is the innermost of its kind
        // and ends that kind's search.
        for (int i = list->FindFirstGreater(at, false) - 1; i >= 0; --i) {
            const TEasyBracketItem& item = (*list)[i];
            QPoint before;
            if (!BracketCounts(item.FPoint, &before)) {
                // On at the last bracket of the interval before it: the brackets between (in
                // blocks nested deeper, or outside the caret's block) are never looked at.
                if (before.y() < 0 || before.y() == INT_MAX)
                    break;
                // Set to the first bracket after the interval's end; the loop's own decrement then
                // lands on the last one at or before it.
                i = list->FindFirstGreater(before.x() == INT_MAX
                                               ? QPoint(0, before.y() + 1)
                                               : QPoint(before.x() + 1, before.y()),
                                           false);
                continue;
            }
            if (!item.FOpen)
                continue;
            // At most 31 opening brackets of a kind are tried, which bounds the work in text with
            // many pairs closed before the caret.
            if (++tried > 31)
                break;
            QPoint partner = item.FPoint + QPoint(1, 0);
            // A partner outside the block the intervals leave is no partner.
            if (!list->FindCloseBracket(partner) || !TEasyBracketsList::PosIsGreater(partner, at) ||
                !BracketCounts(partner))
                continue;
            // The innermost pair of every kind wins: one inside the pair found so far.
            const bool inside =
                open.x() < 0 || (TEasyBracketsList::PosIsLess(open, item.FPoint, false) &&
                                 TEasyBracketsList::PosIsLess(partner, close, false));
            if (inside) {
                open = item.FPoint;
                close = partner;
            }
            break;
        }
    }
    if (open.x() >= 0) {
        FOpenBracket = QPoint(doc->GetRelativeChar(open.y(), open.x()), open.y());
        FCloseBracket = QPoint(doc->GetRelativeChar(close.y(), close.x()), close.y());
    } else if (FOpenBracket2.x() >= 0 && FCloseBracket2.x() >= 0) {
        FOpenBracket =
            QPoint(doc->GetRelativeChar(FOpenBracket2.y(), FOpenBracket2.x()), FOpenBracket2.y());
        FCloseBracket = QPoint(doc->GetRelativeChar(FCloseBracket2.y(), FCloseBracket2.x()),
                               FCloseBracket2.y());
    }
    RepaintBracket(FOpenBracket);
    RepaintBracket(FCloseBracket);
}

// ---- marked words -------------------------------------------------------------------------------

void TCustomEasyEdit::SetWordsToHilight(std::vector<TEasyMarkedWord> Words) {
    // Called for the old words and again for the new ones, so marks that go away are erased and
    // new ones are drawn. The order by line is required by the binary search in GetFindWordRanges.
    InvalidateHighlightedWords();
    std::sort(Words.begin(), Words.end(), [](const TEasyMarkedWord& A, const TEasyMarkedWord& B) {
        return A.Line != B.Line ? A.Line < B.Line : A.Char < B.Char;
    });
    FWordsToHilight = std::move(Words);
    InvalidateHighlightedWords();
}

void TCustomEasyEdit::InvalidateHighlightedWords() {
    const int cw = FPainter->GetDefaultCharWidth();
    const int lh = FPainter->GetDefaultLineHeight();
    for (const TEasyMarkedWord& w : FWordsToHilight) {
        // Char counts from 1, so the first column is Char - 1, and an entry without a valid place
        // is skipped.
        if (w.Char < 1 || w.Line < 0)
            continue;
        const QPoint p = TextToPixelPoint(QPoint(w.Char - 1, w.Line));
        if (p.x() != INT_MAX && p.y() != INT_MAX)
            viewport()->update(QRect(p, QSize(cw * std::max(w.Length, 0), lh)));
        InvalidateMinimap(w.Line, w.Line);
    }
}

void TCustomEasyEdit::FreeHighlightedWords() {
    // The words are still needed to know what to repaint, so clearing comes second.
    InvalidateHighlightedWords();
    FWordsToHilight.clear();
}

void TCustomEasyEdit::GetFindWordRanges(int Line, int From, int To,
                                        std::vector<TEasyColumnRange>& Ranges) const {
    // Finds the first word of the line by binary search and reads on while the line matches. A
    // word with Char 5 and Length 3 covers columns 4 to 6 and is returned as 5 to 8, the end
    // excluded: a row starting at From 6 still gets it, one starting at 7 does not.
    const auto first = std::lower_bound(FWordsToHilight.begin(), FWordsToHilight.end(), Line,
                                        [](const TEasyMarkedWord& W, int L) { return W.Line < L; });
    // Columns From..To - 1 are the 1-based From + 1..To: a word reaching into them is marked,
    // also one that starts before a wrapped row or a run.
    for (auto it = first; it != FWordsToHilight.end() && it->Line == Line; ++it)
        if (it->Length > 0 && it->Char < To + 1 && it->Char + it->Length > From + 1)
            Ranges.push_back({it->Char, it->Char + it->Length});
}

// ---- edit-control methods -----------------------------------------------------------------------

void TCustomEasyEdit::GetSel(int& Start, int& End) const {
    if (!SelAvail()) {
        Start = End = 0;
        return;
    }
    Start = TextPointToPos(FSelRect.topLeft());
    End = TextPointToPos(EndOf(FSelRect));
}

int TCustomEasyEdit::SetSel(int Start, int End) {
    // The pair 0 and -1 stands for the whole text. Other values are offsets as counted by
    // TextPointToPos, and an end before its start selects nothing.
    if (Start == 0 && End == -1)
        SelectAll();
    else
        SetSelection(TextRect(PosToTextPoint(Start), PosToTextPoint(End)), slStream);
    return SelLength();
}

void TCustomEasyEdit::LineScroll(int Chars, int Lines) {
    if (FPageType != ptPageLayout) {
        SetWindowLine(FWindowLine + Lines);
        SetWindowChar(std::max(0, FWindowChar + Chars));
        return;
    }
    // Page layout scrolls by pixels over the pages.
    int height = 0, width = 0;
    for (const TEasyPageArea& page : FPages) {
        height = std::max(height, page.Rect.y() + page.Rect.height());
        width = std::max(width, page.Rect.x() + page.Rect.width());
    }
    // In page layout FWindowLine and FWindowChar are pixels, so lines and characters are
    // multiplied by their size: 3 lines of 20 pixels move by 60. The position stays between 0 and
    // the extent of the pages less the window: pages 2000 high in a window of 600 allow up to
    // 1400.
    const int line = std::clamp(FWindowLine + Lines * FPainter->GetDefaultLineHeight(), 0,
                                std::max(0, height - viewport()->height()));
    const int chr = std::clamp(FWindowChar + Chars * FPainter->GetDefaultCharWidth(), 0,
                               std::max(0, width - viewport()->width()));
    if (line == FWindowLine && chr == FWindowChar)
        return;
    FWindowLine = line;
    FWindowChar = chr;
    UpdateScrollBars();
    viewport()->update();
}

int TCustomEasyEdit::LineIndex(int Line) const {
    // A line of -1 means the caret's line.
    return TextPointToPos(QPoint(0, Line == -1 ? CurrentPosition().y() : Line));
}

QString TCustomEasyEdit::GetLine(int Line, int MaxChars) const {
    return Lines().GetStr(Line).left(std::max(MaxChars, 0));
}

int TCustomEasyEdit::LineFromChar(int Pos) const {
    return PosToTextPoint(Pos).y();
}

bool TCustomEasyEdit::UndoIfAvailable() {
    // Asked first, because Undo itself may change the answer.
    const bool available = CanUndo();
    Undo();
    return available;
}

int TCustomEasyEdit::GetFirstVisibleLine() const {
    return PixelToTextPoint(QPoint(0, 0)).y();
}

QString TCustomEasyEdit::GetTextRange(int Start, int End) const {
    QRect r;
    // Takes the same offsets as SetSel, with 0 and -1 for everything, but reads the text without
    // touching the selection. An empty or reversed range gives an empty string.
    if (Start == 0 && End == -1) {
        const int last = std::max(LineCount() - 1, 0);
        r = TextRect(QPoint(0, 0), QPoint(EditSource()->LineEndCol(last), last));
    } else {
        r = TextRect(PosToTextPoint(Start), PosToTextPoint(End));
    }
    if (SelectionEmpty(r, slStream))
        return QString();
    return LinesOfRange(r, slStream).join(QStringLiteral("\r\n"));
}
