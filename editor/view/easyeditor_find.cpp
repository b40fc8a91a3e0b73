// Find, replace and go-to in the editor control, and the dialogs that start them.
#include "editor/model/easyregexpr.h"
#include "editor/view/easyeditdialog.h"
#include "editor/view/easyeditor.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <optional>

namespace {

// The %1 in the next two texts is filled in through QString::arg with the search text, so a
// changed wording has to keep it.
const char* const KNoSelection = "Tried to search selected text but no text is selected";
const char* const KNotFound = "Search string '%1' not found";
const char* const KReplacePrompt = "Replace this occurence of '%1'?";

// True as soon as one character of S is a delimiter; an empty S gives false. DoSearch and
// ReplaceAllForward use it to turn off whole-word matching: a word ends at the first delimiter, so
// a plain text such as "a b", with the blank as a delimiter, could never be a whole word.
bool ContainsDelimiter(const QString& S, const TEasyCharSet& Delims) {
    return std::any_of(S.begin(), S.end(), [&](QChar C) { return IsCharInSet(C, Delims); });
}

// The hourglass while a search runs (unless it already shows).
class TWaitCursor {
public:
    // Does nothing when On is false or when the application object is not a QGuiApplication, which
    // has no cursor to override. FSet then stays false and the destructor leaves the cursor alone.
    explicit TWaitCursor(bool On) {
        if (!On || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        const QCursor* c = QGuiApplication::overrideCursor();
        if (c && c->shape() == Qt::WaitCursor)
            return;
        // Qt stacks override cursors, so this call needs exactly one matching restore; FSet
        // records that it is owed.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FSet = true;
    }
    ~TWaitCursor() {
        if (FSet)
            QGuiApplication::restoreOverrideCursor();
    }
    // Not copyable: a copy would carry FSet along and restore the cursor a second time.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FSet = false;
};

} // namespace

// ---- searching
// ------------------------------------------------------------------------------------

QStringList TCustomEasyEdit::SelectionSearchLines() const {
    // Gives one entry per selected line, even where the line is too short to reach the selection,
    // so that list index plus FSelRect.top() is the document line. PointToSelectionRelative and
    // its inverse rely on this.
    QStringList out;
    if (!SelAvail())
        return out;
    const QRect r = FSelRect;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QString s = GetDisplayText(y);
        if (FSelType == slBlock) {
            // A block may have its right edge left of its left edge, hence min and max. Both edge
            // columns belong to it unless eoReduceBlockSel is set: edges 2 and 5 give four
            // characters, or three with the option.
            const int l = std::min(r.left(), r.right());
            const int rr =
                std::max(r.left(), r.right()) + (FOptions.Contains(eoReduceBlockSel) ? 0 : 1);
            out << s.mid(l, std::max(rr - l, 0));
        } else {
            const int from = y == r.top() ? r.left() : 0;
            const int to = y == r.bottom() ? r.right() : int(s.size());
            out << (from < s.size() ? s.mid(from, std::max(to - from, 0)) : QString());
        }
    }
    return out;
}

// Turns a document position into one within SelectionSearchLines. A block shifts the column on
// every line, a stream selection on its first line alone: with a stream starting at (4,1), (9,1)
// becomes (5,0) but (9,2) becomes (9,1). Without a selection the point comes back unchanged.
QPoint TCustomEasyEdit::PointToSelectionRelative(QPoint P) const {
    if (!SelAvail())
        return P;
    if (FSelType == slBlock)
        return P - QPoint(std::min(FSelRect.left(), FSelRect.right()), FSelRect.top());
    const int y = P.y() - FSelRect.top();
    return QPoint(y == 0 ? P.x() - FSelRect.left() : P.x(), y);
}

// The inverse of PointToSelectionRelative; ShowFoundText uses it to bring a match back to document
// coordinates. The two must be changed together.
QPoint TCustomEasyEdit::SelectionRelativeToPoint(QPoint P) const {
    if (!SelAvail())
        return P;
    if (FSelType == slBlock)
        return P + QPoint(std::min(FSelRect.left(), FSelRect.right()), FSelRect.top());
    return QPoint(P.y() == 0 ? P.x() + FSelRect.left() : P.x(), P.y() + FSelRect.top());
}

// Starts a new search. FirstSearch makes DoSearch treat it as one, and clearing InReplace makes a
// later FindNext search on instead of replacing.
bool TCustomEasyEdit::FindEx(bool Silent) {
    TEasySearchSettings& ss = *GetEasySearchSettings();
    ss.SetFirstSearch(true);
    ss.SetInReplace(false);
    int len = 0;
    return DoSearch(len, Silent, false);
}

// The step that finding, counting and match-by-match replacing share. It searches from the caret,
// or inside the selection, and on success lets ShowFoundText move the caret; Len receives the
// match length. The next call starts from the caret this one leaves, so callers need no other
// state to go from match to match.
bool TCustomEasyEdit::DoSearch(int& Len, bool Silent, bool WrapAround) {
    Len = 0;
    TEasySearchSettings& ss = *GetEasySearchSettings();
    const bool inSelection = ss.Scope() == scSelectedText;
    // A match that becomes the selection, or a search inside the selection, must not lose it
    // when the caret moves.
    const bool keepSel = FOptions.Contains(eoSelectFoundText) || (inSelection && SelAvail());
    // Both counters are put back by the rollback objects on whichever return is taken, the early
    // ones included.
    QScopedValueRollback<int> search(FSearchUpdateCount, FSearchUpdateCount + 1);
    QScopedValueRollback<int> sel(FSelUpdateCount, FSelUpdateCount + (keepSel ? 1 : 0));
    if (inSelection && !SelAvail()) {
        // Only the first search reports the missing selection; a repeated one just fails.
        if (!Silent && ss.FirstSearch())
            ShowSearchMessage(QString::fromLatin1(KNoSelection));
        return false;
    }
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    bool found = false;
    QPoint pt;
    QString error;
    {
        // The update lives in this inner block, so it is closed before a message box opens below
        // or the search starts again from the other end.
        TEasySourceUpdate update(*doc, oprOther);
        // Turned off in the settings themselves, not just for this call. A regular expression is
        // left alone, since a delimiter in its pattern says nothing about the text it matches.
        if (ss.WholeWordsOnly() && !ss.RegularExpr() &&
            ContainsDelimiter(ss.TextToFind(), doc->Delimiters()))
            ss.SetWholeWordsOnly(false);
        TEasyStrings selLines;
        if (inSelection) {
            const QPoint c = CurrentPosition();
            // A first search from the cursor with the caret outside the selection begins at the
            // selection's top left; otherwise the caret's place is kept and made relative to the
            // selection.
            if (ss.FirstSearch() && ss.Origin() == sgFromCursor && !InsideBlock(c.x(), c.y())) {
                const int left = FSelType == slBlock ? std::min(FSelRect.left(), FSelRect.right())
                                                     : FSelRect.left();
                doc->JumpTo(left, FSelRect.top());
            }
            selLines.Assign(SelectionSearchLines());
            pt = PointToSelectionRelative(CurrentPosition());
        } else {
            pt = CurrentPosition();
        }
        // The search counts columns from 1, the caret from 0. With the caret at column 5 a forward
        // search starts at 6, the character right of the caret, and a backward one at 5, the
        // character left of it. ShowFoundText takes the one off again.
        if (ss.Direction() == srForward)
            pt.rx() += 1;
        TWaitCursor wait(!Silent);
        try {
            found = ss.Search(inSelection ? selLines : Lines(), pt, doc->Delimiters(), Len);
        } catch (const EProgramError& e) {
            // The text is kept and shown after the update has been closed, not from inside the
            // handler.
            found = false;
            error = e.Message();
        }
        // Forward, the caret goes to the end of the match, backward to its start, so that the next
        // search in the same direction does not meet the same match again.
        if (found)
            ShowFoundText(ss.Scope(), ss.Direction(), ss.Direction() == srForward, Len, pt);
    }
    if (!error.isEmpty()) {
        if (!Silent)
            ShowSearchMessage(error);
        return false;
    }
    if (found)
        return true;
    if (WrapAround) {
        // Round the end: a forward search goes on from the start of the scope, a backward one
        // from its end.
        QPoint to(0, 0);
        if (inSelection) {
            to = ss.Direction() == srForward ? FSelRect.topLeft()
                                             : QPoint(FSelRect.right(), FSelRect.bottom());
        } else if (ss.Direction() == srBackward && LineCount() > 0) {
            to = QPoint(doc->LineEndCol(LineCount() - 1), LineCount() - 1);
        }
        doc->JumpTo(to.x(), to.y());
        // Passing false for WrapAround limits this to one extra round. The second call also gives
        // the not-found message, so none is shown before the whole scope has been tried.
        return DoSearch(Len, Silent, false);
    }
    if (!Silent && ss.ShowNotFound())
        ShowSearchMessage(QString::fromLatin1(KNotFound).arg(ss.TextToFind()));
    return false;
}

void TCustomEasyEdit::ShowFoundText(TEasySearchScope Scope, TEasySearchDirection Direction,
                                    bool ToEnd, int Len, QPoint Point) {
    Q_UNUSED(Direction);
    QScopedValueRollback<int> search(FSearchUpdateCount, FSearchUpdateCount + 1);
    QPoint p = Scope == scSelectedText ? SelectionRelativeToPoint(Point) : Point;
    const int x = p.x() > 0 ? p.x() - 1 : p.x();
    const int y = p.y();
    // Replace-all without a prompt shows no match: only the caret goes there.
    if (FInReplaceAll) {
        EditSource()->JumpTo(ToEnd ? x + Len : x, y);
        return;
    }
    if (FOptions.Contains(eoEnableSearchHighlight))
        SetSearchRect(QRect(QPoint(x, y), QPoint(x + Len, y)));
    // In a search inside the selection an existing selection is the scope, so it must not be
    // replaced by the match; the next step would then search only the match itself.
    const bool select = FOptions.Contains(eoSelectFoundText) && (!SelAvail() || Scope == scGlobal);
    if (select)
        SetSelection(QRect(QPoint(x, y), QPoint(x + Len, y)), slStream);
    // Raised only after SetSelection, so that the caret jump below does not drop the selection
    // just made.
    QScopedValueRollback<int> sel(FSelUpdateCount, FSelUpdateCount + (select ? 1 : 0));
    EditSource()->JumpTo(ToEnd ? x + Len : x, y);
}

void TCustomEasyEdit::FindNext(quint8 Code) {
    FindNextEx(Code, false);
}

// Continues the last operation, with ARepeat as the permission to wrap round. It does nothing
// while FirstSearch is still set. If the selection has gone, the scope falls back to the whole
// text, and this change stays in the settings.
void TCustomEasyEdit::FindNextEx(quint8 Code, bool ARepeat) {
    TEasySearchSettings& ss = *GetEasySearchSettings();
    if (!SelAvail())
        ss.SetScope(scGlobal);
    if (ss.FirstSearch())
        return;
    // InReplace sticks: after ReplaceEx has set it, or once Code was dcReplace, further calls keep
    // replacing until FindEx clears it.
    ss.SetInReplace(ss.InReplace() || Code == dcReplace);
    if (ss.InReplace()) {
        int count = 0;
        DoReplace(count, ARepeat);
        return;
    }
    if (FInIncrementalSearch) {
        TCustomEasyEditSource* doc = EditSource();
        ActivateForEdit();
        // The match shown and the caret are remembered, because a step that finds nothing has to
        // leave both as they were.
        const QRect rect = FSearchRect;
        const QPoint caret = CurrentPosition();
        bool found = false;
        {
            QScopedValueRollback<bool> own(FIncrSearchFlag, true);
            QScopedValueRollback<int> search(FSearchUpdateCount, FSearchUpdateCount + 1);
            QScopedValueRollback<int> sel(FSelUpdateCount, FSelUpdateCount + 1);
            TEasySourceUpdate update(*doc, oprNavigate);
            // Off the match shown, so that the step finds the one after it (before it, searching
            // backwards).
            if (!FIncrSearchString.isEmpty() && !FSearchRect.isNull()) {
                const int n = int(FIncrSearchString.size());
                // Steps by the length of the incremental text: from column 10 with three
                // characters, to 13 forward or 7 backward. The jump below stops at column 0
                // instead of going negative.
                const int x = ss.Direction() == srForward ? caret.x() + n : caret.x() - n;
                doc->JumpTo(std::max(x, 0), caret.y());
            }
            found = IncrementalSearch(QString(), false);
            // Undoes the step made above; the search rectangle is put back after the update has
            // closed.
            if (!found)
                doc->JumpTo(caret.x(), caret.y());
        }
        if (!found) {
            SetSearchRect(rect);
            if (ss.ShowNotFound())
                ShowSearchMessage(QString::fromLatin1(KNotFound).arg(FIncrSearchString), true);
        }
        return;
    }
    int len = 0;
    DoSearch(len, false, ARepeat);
}

// Counts by running DoSearch silently until it fails, each search going on from the caret the
// previous one left. The count therefore depends on the scope, direction and caret in force. The
// highlight is cleared and the caret put back afterwards.
int TCustomEasyEdit::OccurrenceCount() {
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    QScopedValueRollback<int> sel(FSelUpdateCount, FSelUpdateCount + 1);
    const QPoint caret = CurrentPosition();
    int n = 0;
    {
        TEasySourceUpdate update(*doc, oprNavigate);
        int len = 0;
        QPoint last = CurrentPosition();
        while (DoSearch(len, true, false)) {
            // A pattern that matches nothing at the caret must not count for ever.
            if (CurrentPosition() == last && len == 0)
                break;
            last = CurrentPosition();
            ++n;
        }
        SetSearchRect(QRect());
        doc->JumpTo(caret.x(), caret.y());
    }
    return n;
}

// ---- replacing
// ------------------------------------------------------------------------------------

bool TCustomEasyEdit::Replace() {
    int count = 0;
    return ReplaceEx(count);
}

// Begins a new replace operation. InReplace stays set, so FindNext goes on with replacing rather
// than with a plain search.
bool TCustomEasyEdit::ReplaceEx(int& Count) {
    TEasySearchSettings& ss = *GetEasySearchSettings();
    ss.SetFirstSearch(true);
    ss.SetInReplace(true);
    return DoReplace(Count, false);
}

// Matched must be the text as it stands in the document, not a case-folded copy. With PreserveCase
// and the replacement "newName", "FOO" gives "NEWNAME", "foo" gives "newname", "Foo" gives
// "NewName", and "fOO" leaves it as written.
QString TCustomEasyEdit::ReplacementFor(const QString& Matched) const {
    const TEasySearchSettings& ss = *GetEasySearchSettings();
    QString rep = ss.ReplaceWith();
    if (!ss.PreserveCase() || Matched.isEmpty())
        return rep;
    const QLocale locale;
    // The whole-text tests come before the test of the first letter, which "FOO" would pass too.
    if (Matched == locale.toUpper(Matched))
        return locale.toUpper(rep);
    if (Matched == locale.toLower(Matched))
        return locale.toLower(rep);
    const QString first = Matched.left(1);
    if (!rep.isEmpty() && locale.toUpper(first) == first)
        rep.replace(0, 1, locale.toUpper(rep.left(1)));
    return rep;
}

// Inserts at the caret and leaves the caret right behind the inserted text, which the replace
// loops depend on to continue or to place the caret. An empty Text is a plain deletion and inserts
// nothing.
void TCustomEasyEdit::InsertReplacement(const QString& Text) {
    TCustomEasyEditSource* doc = EditSource();
    // The caret after text put in at column X of line Y (tabs count as the columns they show).
    const auto endOf = [doc](int X, int Y, int Len) {
        // Goes from the display column to the index in the stored string, adds the length there
        // and converts back; adding Len to the display column would go wrong where a tab covers
        // several columns.
        return doc->GetRelativeChar(Y, doc->GetRealChar(Y, X) + Len);
    };
    const QStringList parts = SplitAtLineBreaks(Text);
    const QPoint c = doc->CurrentPosition();
    if (parts.size() == 1) {
        if (Text.isEmpty())
            return;
        doc->InsertString(Text);
        doc->JumpTo(endOf(c.x(), c.y(), int(Text.size())), c.y());
        return;
    }
    // Blanks before a break are text of the replacement, not trailing blanks to trim.
    const TEasySourceOptions old = doc->Options();
    TEasySourceOptions keep = old;
    keep.Include(srLeaveTrailSpaces);
    doc->SetOptions(keep);
    // The guard brings the options back even if one of the edits below throws.
    const auto restore = qScopeGuard([doc, old] { doc->SetOptions(old); });
    int x = c.x();
    int y = c.y();
    // "ab\ncd" at (5,2) inserts "ab", moves to (7,2), breaks the line, goes to (0,3), inserts "cd"
    // and ends at (2,3). An empty part, as between two breaks, adds only its break.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!parts[i].isEmpty())
            doc->InsertString(parts[i]);
        x = endOf(x, y, int(parts[i].size()));
        doc->JumpTo(x, y);
        if (i + 1 == parts.size())
            break;
        doc->BreakString();
        // The next part has to start at column 0, whatever column BreakString leaves the caret at.
        x = 0;
        ++y;
        doc->JumpTo(0, y);
    }
}

// Finds one match, asks if needed, and replaces it. True means that the caller may go on, which
// includes a match refused with No; false means nothing found or cancelled, and FReplaceCancelled
// tells these apart. Count grows only for replacements really made.
bool TCustomEasyEdit::ReplaceOnce(int& Count, bool WrapAround,
                                  std::optional<TEasySourceUpdate>& AllUpdate) {
    TEasySearchSettings& ss = *GetEasySearchSettings();
    TCustomEasyEditSource* doc = EditSource();
    int len = 0;
    if (!DoSearch(len, false, WrapAround))
        return false;
    TEasyReplaceAnswer answer = raYes;
    if (ss.PromptOnReplace()) {
        // Without the search highlight there is no rectangle, so the prompt falls back to the
        // caret. It is placed at the left edge of the match, one line below, so as not to cover
        // it.
        const QRect r =
            FSearchRect.isNull() ? QRect(CurrentPosition(), CurrentPosition()) : FSearchRect;
        const QPoint left = TextToPixelPoint(r.topLeft());
        const QPoint below = TextToPixelPoint(QPoint(r.left(), r.bottom() + 1));
        answer = AskReplace(ss.TextToFind(), viewport()->mapToGlobal(QPoint(left.x(), below.y())));
    }
    switch (answer) {
    case raCancel:
        FReplaceCancelled = true;
        return false;
    case raNo:
        // The caret already stands past the match in the search direction, so the next round goes
        // on to another one.
        return true;
    case raAll:
        ss.SetPromptOnReplace(false);
        ss.SetReplaceAll(true);
        // The rest is one update: the caller closes it.
        if (!AllUpdate)
            AllUpdate.emplace(*doc, oprOther);
        break;
    case raYes:
        break;
    }
    {
        TEasySourceUpdate update(*doc, oprOther);
        const QPoint c = CurrentPosition();
        const QString line = GetDisplayText(c.y());
        const bool forward = ss.Direction() == srForward;
        // DoSearch left the caret at the end of a forward match and at the start of a backward
        // one. Forward, with the caret at column 8 and len 3, the match is columns 5 to 7.
        const QString matched =
            forward ? line.mid(std::max(c.x() - len, 0), len) : line.mid(c.x(), len);
        const QString rep = ReplacementFor(matched);
        if (forward) {
            doc->JumpTo(std::max(c.x() - len, 0), c.y());
            doc->DeleteString(len);
            InsertReplacement(rep);
        } else {
            doc->DeleteString(len);
            InsertReplacement(rep);
            // Back to the start of the replacement, so that a backward search goes on in front of
            // it. Forward, InsertReplacement has already left the caret behind it. Either way the
            // new text is not searched again.
            doc->JumpTo(c.x(), c.y());
        }
        ++Count;
        SetSearchRect(QRect());
    }
    return true;
}

// Makes one replacement or, with ReplaceAll set, all of them. A read-only document gives false and
// a Count of 0 without a message.
bool TCustomEasyEdit::DoReplace(int& Count, bool WrapAround) {
    Count = 0;
    TCustomEasyEditSource* doc = EditSource();
    if (doc->ReadOnly())
        return false;
    TEasySearchSettings& ss = *GetEasySearchSettings();
    QScopedValueRollback<int> sel(FSelUpdateCount, FSelUpdateCount + 1);
    const bool showNotFound = ss.ShowNotFound();
    // ShowNotFound is switched off along the way, here and in ReplaceAllLoop; the guard restores
    // the user's setting on every return below.
    const auto restore = qScopeGuard([&ss, showNotFound] { ss.SetShowNotFound(showNotFound); });
    if (ss.ReplaceAll())
        return ReplaceAllLoop(Count, WrapAround);
    // Declared out here so that an update opened by a Yes-to-all answer stays open through the
    // loop that finishes the job.
    std::optional<TEasySourceUpdate> all;
    bool result = ReplaceOnce(Count, WrapAround, all);
    ss.SetShowNotFound(false);
    // ReplaceAll was off above, so it can be on now only through the answer to the prompt, which
    // has also turned the prompt off.
    if (result && ss.ReplaceAll())
        result = ReplaceAllLoop(Count, WrapAround);
    return result;
}

bool TCustomEasyEdit::ReplaceAllLoop(int& Count, bool WrapAround) {
    TEasySearchSettings& ss = *GetEasySearchSettings();
    TCustomEasyEditSource* doc = EditSource();
    // The quick way: without a prompt, forward matches can be gathered line by line and written
    // together, so no single match has to be shown.
    if (!ss.PromptOnReplace() && ss.Direction() == srForward) {
        bool found = false;
        {
            TEasySourceUpdate update(*doc, oprOther);
            TWaitCursor wait(true);
            found = ReplaceAllForward(Count, WrapAround);
        }
        SetSearchRect(QRect());
        return found;
    }
    // With a prompt, or backwards: match by match. Round the end of the text the loop goes at
    // most once, and stops where it began, so that a replacement holding the search text is
    // never replaced again.
    const bool prompt = ss.PromptOnReplace();
    std::optional<TEasySourceUpdate> update;
    if (!prompt)
        update.emplace(*doc, oprOther);
    // Makes ShowFoundText move only the caret during an unprompted pass.
    QScopedValueRollback<bool> quiet(FInReplaceAll, !prompt);
    QScopedValueRollback<bool> cancelled(FReplaceCancelled, false);
    const bool showNotFound = ss.ShowNotFound();
    // Nothing found before the end is not yet a failure when the search may still go round; the
    // message is given after the second part, by the saved flag.
    if (WrapAround)
        ss.SetShowNotFound(false);
    std::optional<TEasySourceUpdate> all;
    const int before = Count;
    bool result = false;
    // Where the pass began, moved along with the text in front of it.
    PushPosition(CurrentPosition());
    const auto dropStart = qScopeGuard([this] { PopPosition(); });
    while (ReplaceOnce(Count, false, all)) {
        result = true;
        ss.SetShowNotFound(false);
    }
    // Cancel ends the whole operation, so the part round the end is left out as well.
    if (WrapAround && !FReplaceCancelled) {
        const bool forward = ss.Direction() == srForward;
        const QPoint to =
            forward ? QPoint(0, 0)
                    : QPoint(doc->LineEndCol(std::max(LineCount() - 1, 0)), LineCount() - 1);
        doc->JumpTo(to.x(), to.y());
        ss.SetShowNotFound(false);
        for (;;) {
            // Read anew in each round, since replacements in front of the starting point shift the
            // stored position.
            const QPoint stop = FStoredPositions.back();
            int len = 0;
            const QPoint from = CurrentPosition();
            // A silent trial search that shows where the next match lies. ReplaceOnce finds and
            // replaces in one go, so the test against the starting point has to come first; the
            // caret then returns to where the trial began and ReplaceOnce finds the same match
            // again.
            if (!DoSearch(len, true, false))
                break;
            const QPoint c = CurrentPosition();
            const QPoint matchStart = forward ? QPoint(c.x() - len, c.y()) : c;
            const bool past = forward ? (matchStart.y() > stop.y() ||
                                         (matchStart.y() == stop.y() && matchStart.x() >= stop.x()))
                                      : (matchStart.y() < stop.y() ||
                                         (matchStart.y() == stop.y() && matchStart.x() < stop.x()));
            if (past)
                break;
            doc->JumpTo(from.x(), from.y());
            if (!ReplaceOnce(Count, false, all))
                break;
            result = true;
        }
        if (!result && showNotFound)
            ShowSearchMessage(QString::fromLatin1(KNotFound).arg(ss.TextToFind()));
    }
    if (!prompt)
        SetSearchRect(QRect());
    return result || Count > before;
}

// Replaces all matches without going through DoSearch, so it repeats that method's checks on the
// selection, whole words and regular expression. Each line's matches are collected from its text
// before any is written, so replacements are not searched again. Expects an update opened by the
// caller.
bool TCustomEasyEdit::ReplaceAllForward(int& Count, bool WrapAround) {
    TEasySearchSettings& ss = *GetEasySearchSettings();
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    const bool inSelection = ss.Scope() == scSelectedText;
    if (inSelection && !SelAvail()) {
        if (ss.FirstSearch())
            ShowSearchMessage(QString::fromLatin1(KNoSelection));
        return false;
    }
    const TEasyCharSet& delims = doc->Delimiters();
    const QString text = ss.TextToFind();
    if (ss.WholeWordsOnly() && !ss.RegularExpr() && ContainsDelimiter(text, delims))
        ss.SetWholeWordsOnly(false);
    // Stays null for plain text; below, this pointer decides between the two kinds of matching.
    std::unique_ptr<TEasyRegExpr> pattern;
    if (ss.RegularExpr() && !text.isEmpty()) {
        try {
            pattern = std::make_unique<TEasyRegExpr>(text, ss.CaseSensitive());
        } catch (const EProgramError& e) {
            ShowSearchMessage(e.Message());
            return false;
        }
    }
    // Without case sensitivity both key and line are folded to upper case. Columns found in the
    // folded line are used on the original, so folding must keep every character in its place; an
    // ordinary toUpper turns "ß" into "SS" and would shift all that follows. A regular expression
    // gets the case flag instead.
    const bool upper = !ss.CaseSensitive() && !pattern;
    const bool wholeWords = ss.WholeWordsOnly();
    const QString key = upper ? UpperKeepLength(text) : text;

    // The scope as line windows: the line, where its window starts and how wide it is.
    struct TWindow {
        int Line = 0;
        int Left = 0;
        // INT_MAX stands for "to the end of the line".
        int Width = INT_MAX;
    };
    const int count = LineCount();
    int lastLine = count - 1;
    QPoint start = CurrentPosition();
    QRect selRect;
    int blockLeft = 0;
    int blockWidth = INT_MAX;
    if (inSelection) {
        // A copy, so that the bounds stay those from before the first edit. All line numbers in
        // the scope are counted in the text as it was then.
        selRect = FSelRect;
        lastLine = selRect.bottom();
        if (FSelType == slBlock) {
            blockLeft = std::min(selRect.left(), selRect.right());
            blockWidth = std::max(selRect.left(), selRect.right()) - blockLeft +
                         (FOptions.Contains(eoReduceBlockSel) ? 0 : 1);
        }
        // Start at the top of the selection when the whole scope is asked for, when a first search
        // has its caret outside, or when the caret is on a line above or below it. Otherwise the
        // pass starts at the caret.
        if ((ss.FirstSearch() && ss.Origin() == sgEntireScope) ||
            (ss.FirstSearch() && !InsideBlock(start.x(), start.y())) || start.y() < selRect.top() ||
            start.y() > selRect.bottom())
            start = FSelType == slBlock ? QPoint(blockLeft, selRect.top()) : selRect.topLeft();
    } else if (ss.FirstSearch() && ss.Origin() == sgEntireScope) {
        start = QPoint(0, 0);
    }
    // From here on FindNext may continue; in a document without lines the search still counts as
    // not begun.
    if (count > 0)
        ss.SetFirstSearch(false);
    // Takes a line number from before the edits. A selection within one line, columns 4 to 9,
    // gives Left 4 and Width 5; over several lines the last one has Left 0 and Width equal to the
    // end column.
    const auto windowOf = [&](int Line) {
        TWindow w{Line, 0, INT_MAX};
        if (!inSelection)
            return w;
        if (FSelType == slBlock) {
            w.Left = blockLeft;
            w.Width = blockWidth;
        } else {
            w.Left = Line == selRect.top() ? selRect.left() : 0;
            if (Line == selRect.bottom())
                w.Width = std::max(selRect.right() - w.Left, 0);
        }
        return w;
    };

    int replaced = 0;
    // Added to an original line number it gives the line's present place in the document.
    int lineShift = 0; // lines the replacements so far inserted
    // A negative column means that nothing has been replaced yet.
    QPoint caretAfter(-1, -1);
    // Replaces the matches of one window from its (1-based) column FromX on; the window is cut
    // at column Limit of the line (INT_MAX: no cut). Every line is read once and written once.
    const auto processLine = [&](int Line, int FromX, int Limit) {
        const TWindow w = windowOf(Line);
        const int docLine = Line + lineShift;
        ++ReplaceLinesScanned;
        const QString shown = GetDisplayText(docLine);
        // The line ends before the window begins, as a short line beside a block selection does.
        if (w.Left > shown.size())
            return;
        int width = w.Width == INT_MAX ? int(shown.size()) - w.Left : w.Width;
        // Limit is a column of the line, the width counts from the window's left edge: Limit 10
        // with Left 4 leaves 6. The result may be negative, which the next test catches.
        if (Limit != INT_MAX)
            width = std::min(width, Limit - w.Left);
        // An empty window is searched only where it is a whole empty line: "^$" matches there,
        // not at the edge of a cut line.
        if (width < 0 || (width == 0 && !(shown.isEmpty() && Limit == INT_MAX)))
            return;
        const QString window = shown.mid(w.Left, width);
        const QString t = TrimTrailingBlanks(window);
        // Columns found in s are used on t and on window further down, so the three have to agree
        // column for column.
        const QString s = upper ? UpperKeepLength(t) : t;
        const int n = int(s.size());
        // FromX can be below 1 when the pass starts left of a block's window.
        int x = std::max(FromX, 1);
        // An empty line is searched only with a regular expression, which alone can match without
        // any characters.
        if (!(n >= x || (pattern && n == 0 && x == 1)))
            return;
        struct TMatch {
            int C; // 1-based column in the window
            int Len;
            QString Rep;
        };
        std::vector<TMatch> matches;
        QString out;     // the window up to the last match as it will read
        int outFrom = 1; // the window's column the next unreplaced text starts at
        for (;;) {
            int c = 0;
            int len = 0;
            if (pattern) {
                // Find counts from 0 and PosFrom from 1, with 0 for "none"; c is brought to the
                // second form for both.
                int pos = x - 1;
                if (!pattern->Find(s, true, len, pos))
                    break;
                c = pos + 1;
            } else {
                c = PosFrom(key, s, x);
                len = int(key.size());
            }
            if (c == 0)
                break;
            if (wholeWords) {
                // The character before the match as the line will read: the end of the
                // replacement just made, where the match follows it directly.
                bool delimBefore = true;
                if (c > 1) {
                    if (c == outFrom && !matches.empty())
                        delimBefore = out.isEmpty() || IsCharInSet(out.back(), delims);
                    else
                        delimBefore = IsCharInSet(s[c - 2], delims);
                }
                // last becomes the last column of the word that starts at c. In "cat cats" the
                // search for "cat" gives last 3 at column 1, which fits the length 3, but last 8
                // at column 5, where the word has four characters and is skipped.
                int last = c;
                while (last < n && !IsCharInSet(s[last], delims))
                    ++last;
                if (!delimBefore || len != last - c + 1) {
                    // x must end up beyond c, or the same rejected match would come back for ever;
                    // last can equal c, hence the extra one.
                    x = c == last ? last + 1 : last;
                    if (x > n)
                        break;
                    continue;
                }
            }
            // Taken from t, not from the folded s, since ReplacementFor judges the case of the
            // real text.
            const QString rep = ReplacementFor(t.mid(c - 1, len));
            // out serves only the whole-word test above, which looks at its last character; what
            // goes into the document is built from matches.
            out += t.mid(outFrom - 1, c - outFrom);
            out += upper ? UpperKeepLength(rep) : rep;
            matches.push_back({c, len, rep});
            outFrom = c + len;
            // An empty match moves on by one column, so that the next one is another.
            x = len == 0 ? c + 1 : c + len;
            if (x > n)
                break;
        }
        if (matches.empty())
            return;
        replaced += int(matches.size());
        ReplaceMatches += qint64(matches.size());
        // A line with tabs in a document that keeps them is edited match by match from the
        // right, so that the text between the matches keeps its tabs; any other line is
        // written once from its first match to the end of its last.
        const bool tabs = doc->NeedTabs() && doc->Strings().GetStr(docLine).contains(u'\t');
        if (tabs) {
            // From the right, an edit leaves the columns of the matches still to come unchanged.
            for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
                doc->JumpTo(w.Left + it->C - 1, docLine);
                doc->DeleteString(it->Len);
                InsertReplacement(it->Rep);
                ++ReplaceEdits;
                // The first edit made is the last match of the line. Its end is stored as a
                // position that moves along with the edits to its left, and is fetched afterwards
                // as the caret's place.
                if (it == matches.rbegin())
                    PushPosition(CurrentPosition());
            }
            caretAfter = PopPosition();
        } else {
            const int from = matches.front().C;
            const int to = matches.back().C + matches.back().Len;
            QString middle;
            int at = from;
            // For "foo" to "x" in "one foo two foo!" the matches start at columns 5 and 13, so
            // from is 5 and to is 16. The eleven characters "foo two foo" go, and "x two x" is
            // inserted as one edit.
            for (const TMatch& m : matches) {
                middle += window.mid(at - 1, m.C - at);
                middle += m.Rep;
                at = m.C + m.Len;
            }
            doc->JumpTo(w.Left + from - 1, docLine);
            // A single empty match covers no characters, so there is only something to insert.
            if (to > from)
                doc->DeleteString(to - from);
            InsertReplacement(middle);
            ++ReplaceEdits;
            caretAfter = CurrentPosition();
        }
        lineShift = caretAfter.y() - Line;
    };

    // An empty search text stops here, so processLine always has either a pattern or a key with
    // characters in it.
    if (count == 0 || text.isEmpty()) {
        if (ss.ShowNotFound())
            ShowSearchMessage(QString::fromLatin1(KNotFound).arg(text));
        return false;
    }
    try {
        const int firstLine = std::clamp(start.y(), 0, count - 1);
        for (int y = firstLine; y <= lastLine && y < count; ++y) {
            const TWindow w = windowOf(y);
            // On the first line the caret's column becomes a column of the window counted from 1:
            // column 10 with Left 4 gives 7. Later lines are searched from their window's start.
            processLine(y, y == firstLine ? start.x() - w.Left + 1 : 1, INT_MAX);
        }
        if (WrapAround) {
            // Round the end once: from the start of the scope up to where the pass began.
            const int top = inSelection ? selRect.top() : 0;
            // The first part changed nothing above the starting point, so these lines still have
            // their original numbers and the shift starts again from zero.
            lineShift = 0;
            for (int y = top; y <= firstLine; ++y)
                processLine(y, 1, y == firstLine ? start.x() : INT_MAX);
        }
    } catch (const EProgramError& e) {
        // Replacements made before the error stay, and are counted below as usual.
        ShowSearchMessage(e.Message());
    }
    Count += replaced;
    if (replaced == 0) {
        if (ss.ShowNotFound())
            ShowSearchMessage(QString::fromLatin1(KNotFound).arg(text));
        return false;
    }
    // The caret ends behind the last replacement made, which after going round the end is the last
    // one of the second part.
    if (caretAfter.x() >= 0)
        doc->JumpTo(caretAfter.x(), caretAfter.y());
    return true;
}

// ---- go to line
// -----------------------------------------------------------------------------------

void TCustomEasyEdit::GotoLine() {
    TCustomEasyEditSource* doc = EditSource();
    ActivateForEdit();
    const QPoint old = CurrentPosition();
    // The user's number counts from 1. In a document of 120 lines, 0 goes to the first line and
    // 500 to the last; the inner max keeps the range valid when there are no lines.
    const int line =
        std::clamp(GetEasySearchSettings()->GotoLineNumber() - 1, 0, std::max(LineCount() - 1, 0));
    doc->JumpTo(old.x(), line);
    // Read back after the jump, so that the mark holds where the caret really is; the old place is
    // what navigating back returns to.
    const QPoint now = CurrentPosition();
    doc->PlaceNavigateBackMark(now.y(), now.x(), old, true);
}

// ---- dialogs
// --------------------------------------------------------------------------------------

TCustomEasyEdit::TEasyRegisteredDialog& TCustomEasyEdit::RegisteredDialog(TEasyDialogKind Kind) {
    // One slot for each dialog kind, shared by all editors in the program because it is static.
    // The reference returned is the slot itself, so writing to it registers a dialog.
    static TEasyRegisteredDialog registered[3];
    return registered[std::clamp(int(Kind), 0, 2)];
}

// With eoFindTextAtCursor set, prefills the search text from the selection or, without one, from
// the text at the caret.
void TCustomEasyEdit::TakeSearchText() {
    if (!FOptions.Contains(eoFindTextAtCursor))
        return;
    TEasySearchSettings& ss = *GetEasySearchSettings();
    if (SelAvail()) {
        QString s = SelText();
        // One line break at the end is dropped, so that a line selected with its break is searched
        // as text. "\r\n" is tested first, or only its second half would go.
        if (s.endsWith(QLatin1String("\r\n")))
            s.chop(2);
        else if (s.endsWith(u'\n') || s.endsWith(u'\r'))
            s.chop(1);
        ss.SetTextToFind(s);
    } else {
        ss.SetTextToFind(EditSource()->GetTextAt(CurrentPosition(), false));
    }
}

// Finds the form for Code. A handler may supply it, change Code, or take over completely through
// handled; otherwise a registered instance is preferred to a newly created form. Code is a
// reference, and ExecuteDialog later acts on the changed value. Returns false if there is no form
// in the end.
bool TCustomEasyEdit::DoCreateDialog(quint8& Code, QWidget*& Form, bool& Modal) {
    Form = nullptr;
    Modal = true;
    QObject* owner = QApplication::activeWindow();
    bool handled = false;
    if (OnBeforeCreateDialog)
        OnBeforeCreateDialog(this, Code, Form, owner, Modal, handled);
    if (!handled) {
        std::optional<TEasyDialogKind> kind;
        switch (Code) {
        case dcFind:
        case dcFindHook:
            TakeSearchText();
            kind = dkFind;
            break;
        case dcReplace:
        case dcReplaceHook:
        case dcReplaceAll:
        case dcReplaceAllHook:
            TakeSearchText();
            kind = dkReplace;
            break;
        case dcGotoLine:
            GetEasySearchSettings()->SetGotoLineNumber(CurrentPosition().y() + 1);
            kind = dkGotoLine;
            break;
        default:
            break;
        }
        // An unknown code leaves kind empty, and then only a form set by the handler remains.
        if (kind) {
            TEasyRegisteredDialog& r = RegisteredDialog(*kind);
            if (r.Instance)
                Form = r.Instance;
            else if (r.Create)
                Form = r.Create(qobject_cast<QWidget*>(owner));
        }
    }
    if (!Form)
        return false;
    auto* dialog = dynamic_cast<TEasyEditDialog*>(Form);
    // The dialog is run modally unless it is a TEasyEditDialog whose EditDialogOpened returns
    // true.
    Modal = !(dialog && dialog->EditDialogOpened(this, Code));
    if (OnAfterCreateDialog)
        OnAfterCreateDialog(this, Code, Form);
    return true;
}

void TCustomEasyEdit::ExecuteDialog(quint8 Code) {
    quint8 code = Code;
    QWidget* form = nullptr;
    bool modal = true;
    if (!DoCreateDialog(code, form, modal) || !form)
        return;
    auto* box = qobject_cast<QDialog*>(form);
    // A modeless form, or one that is not a QDialog, is only shown; no search is started from here
    // for it.
    if (!modal || !box) {
        form->show();
        form->raise();
        form->activateWindow();
        return;
    }
    // exec runs an event loop in which the dialog may be destroyed; the guard then becomes null,
    // and neither the accept call nor the freeing touches it.
    QPointer<QDialog> guard(box);
    const int result = box->exec();
    if (guard && result != QDialog::Rejected) {
        // Comes before the switch below, because the operations started there work from the search
        // settings.
        if (auto* dialog = dynamic_cast<TEasyEditDialog*>(box))
            dialog->EditDialogAccepted(this, code);
    }
    // The dialog has done its work: freed, unless it is the instance a program registered to
    // be used again.
    bool registered = false;
    for (TEasyDialogKind k : {dkFind, dkReplace, dkGotoLine})
        registered = registered || RegisteredDialog(k).Instance == form;
    if (guard && !registered)
        guard->deleteLater();
    // Tested only after the clean-up, so that a rejected dialog is freed as well.
    if (result == QDialog::Rejected)
        return;
    TEasySearchSettings& ss = *GetEasySearchSettings();
    // Works on code as DoCreateDialog left it, which a handler may have changed from the Code
    // passed in.
    switch (code) {
    case dcFind:
        Find();
        break;
    case dcReplace:
        Replace();
        break;
    case dcGotoLine:
        GotoLine();
        break;
    case dcFindHook:
        ExecuteFindHook();
        break;
    case dcReplaceHook:
        // ReplaceAll may still be set from an earlier operation and would otherwise carry over
        // into this one.
        ss.SetReplaceAll(false);
        ExecuteReplaceHook();
        break;
    case dcReplaceAll:
        ss.SetReplaceAll(true);
        Replace();
        break;
    case dcReplaceAllHook:
        ss.SetReplaceAll(true);
        ExecuteReplaceHook();
        break;
    default:
        break;
    }
}

// ---- messages
// -------------------------------------------------------------------------------------

TCustomEasyEdit::TEasyReplaceAnswer TCustomEasyEdit::AskReplace(const QString& Text,
                                                                QPoint ScreenPos) {
    QMessageBox box(
        QMessageBox::Question, QApplication::applicationName(),
        QString::fromLatin1(KReplacePrompt).arg(Text),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll, this);
    box.move(ScreenPos);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return raYes;
    case QMessageBox::No:
        return raNo;
    case QMessageBox::YesToAll:
        return raAll;
    // Closing the box without choosing counts as Cancel, so it stops the replacing instead of
    // skipping one match.
    default:
        return raCancel;
    }
}

// Blocks until the user closes the box, which is why DoSearch first ends its update and only then
// reports.
void TCustomEasyEdit::ShowSearchMessage(const QString& Text, bool Error) {
    if (Error)
        QMessageBox::critical(this, QApplication::applicationName(), Text);
    else
        QMessageBox::information(this, QApplication::applicationName(), Text);
}
