/*
 * Measures leading blanks and tabs and rewrites the start of lines in place to match a document.
 * ReindentPastedText first checks that the document's own indents are regular, then derives the
 * step of the incoming lines, and converts them last. AlignIndentToCaret works separately, adding
 * a common prefix to lines that have none. Nothing is kept between calls.
 */
#include "documents/reindent.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easystrings.h"
#include "editor/view/easyeditor.h"

#include <QChar>

#include <algorithm>
#include <numeric>

namespace {

// Control characters up to code 32 count as blank, and so does an empty line; a no-break space
// does not.
bool IsBlankLine(QStringView S) {
    for (const QChar c : S)
        if (c.unicode() > 32)
            return false;
    return true;
}

int Leading(QStringView S, QChar C) {
    int n = 0;
    while (n < S.size() && S[n] == C)
        ++n;
    return n;
}

int Examined(const TEasyStrings& Lines) {
    return std::min(Lines.Count(), MaxIndentLinesExamined);
}

} // namespace

int GreatestCommonDivisor(int A, int B) {
    return std::gcd(A, B);
}

bool IsIndentConsistent(const TEasyStrings& Lines, int IndentWidth) {
    if (IndentWidth <= 0)
        return true;
    int indented = 0;
    int multiples = 0;
    for (int i = 0, n = Examined(Lines); i < n; ++i) {
        const QStringView s = Lines.GetStrView(i);
        const int j = Leading(s, u' ');
        // A single leading blank says nothing about the indent width, so such lines are left out
        // of both counts.
        if (j <= 1 || IsBlankLine(s))
            continue;
        ++indented;
        if (j % IndentWidth == 0)
            ++multiples;
    }
    // Integer form of "more than 90 %": 9 of 10 fails (90 > 90), 10 of 11 passes (100 > 99).
    return indented == 0 || multiples * 10 > indented * 9;
}

bool MostLinesStartWith(const TCustomEasyEdit& Edit, QChar A, QChar B) {
    const TEasyStrings& lines = Edit.Lines();
    int a = 0;
    int b = 0;
    for (int i = 0, n = Examined(lines); i < n; ++i) {
        const QStringView s = lines.GetStrView(i);
        if (s.isEmpty() || IsBlankLine(s))
            continue;
        if (s.front() == A)
            ++a;
        else if (s.front() == B)
            ++b;
    }
    return a + b == 0 || a * 10 > (a + b) * 9;
}

// A document with no indented line counts as using tabs and as using blanks; an evenly mixed one
// as neither.
bool DocumentUsesTabs(const TCustomEasyEdit& Edit) {
    return MostLinesStartWith(Edit, u'\t', u' ');
}

bool DocumentUsesSpaces(const TCustomEasyEdit& Edit) {
    return MostLinesStartWith(Edit, u' ', u'\t');
}

bool ReindentPastedText(const TCustomEasyEdit& Edit, TEasyStrings& Lines, int IndentWidth,
                        bool UseTabs) {
    const int w = IndentWidth;
    if (w <= 0 || !IsIndentConsistent(Edit.Lines(), w))
        return false;
    const bool toTabs = UseTabs && DocumentUsesTabs(Edit);
    const bool toBlanks = !UseTabs && DocumentUsesSpaces(Edit);

    bool tabIndent = false;
    bool allMultiples = true;
    int step = 0;
    for (int i = 0, n = Examined(Lines); i < n; ++i) {
        const QStringView s = Lines.GetStrView(i);
        const bool blank = IsBlankLine(s);
        const int j = blank ? 0 : Leading(s, u' ');
        if (!blank && j == 0 && s.front() == u'\t')
            tabIndent = true;
        // The first indent found becomes the step, which also keeps 0 out of the divisor call.
        // Indents of 4, 6 and 8 give 4, then 2, then 2. A first indent of one blank fixes the step
        // at 1, which rules out the conversion below.
        if (step == 0)
            step = j;
        else if (j > 1)
            step = GreatestCommonDivisor(step, j);
        if (j > 1 && j % w != 0)
            allMultiples = false;
    }

    bool changed = false;
    // Blanks are re-stepped when some indent does not fit the width, or when they must become
    // tabs. With width 4, indents of 2 and 6 give step 2 and become 4 and 12.
    if ((!allMultiples && step != w && step > 1) || (toTabs && !tabIndent && step > 1)) {
        for (int i = 0; i < Lines.Count(); ++i) {
            const QString s = Lines.GetStr(i);
            if (IsBlankLine(s))
                continue;
            const int j = Leading(s, u' ');
            if (j < step)
                continue;
            // A remainder can occur only past the examined lines, and is dropped.
            const int steps = j / step;
            const QString indent = toTabs ? QString(steps, u'\t') : QString(steps * w, u' ');
            Lines.Put(i, indent + s.mid(j));
        }
        changed = true;
    }
    // Runs on the result of the pass above and touches leading tabs only: two tabs at width 4
    // become 8 blanks, and blanks after the tabs stay.
    if (tabIndent && toBlanks) {
        for (int i = 0; i < Lines.Count(); ++i) {
            const QString s = Lines.GetStr(i);
            const int k = Leading(s, u'\t');
            if (k > 0)
                Lines.Put(i, QString(k * w, u' ') + s.mid(k));
        }
        changed = true;
    }
    return changed;
}

int MinLeadingCount(const TEasyStrings& Lines, int First, int Last, QChar C) {
    // -1 marks "no line seen yet", since 0 is a valid minimum.
    int least = -1;
    First = std::max(First, 0);
    Last = std::min({Last, Lines.Count() - 1, First + MaxIndentLinesExamined - 1});
    for (int i = First; i <= Last; ++i) {
        const QStringView s = Lines.GetStrView(i);
        if (s.isEmpty())
            continue;
        const int n = Leading(s, C);
        if (least < 0 || n < least)
            least = n;
    }
    return std::max(least, 0);
}

void AlignIndentToCaret(const TCustomEasyEdit& Edit, TEasyStrings& Lines, bool UseTabs) {
    const QChar c = UseTabs ? u'\t' : u' ';
    int count = Lines.Count();
    // A final empty line only means the text ends in a line break, so one line plus its break
    // still counts as a single line.
    if (count > 0 && Lines.GetLength(count - 1) == 0)
        --count;
    if (count <= 1)
        return;
    QPoint start = Edit.CurrentPosition();
    QPoint end = start;
    if (Edit.SelAvail()) {
        const QRect r = Edit.SelRect();
        start = r.topLeft();
        end = QPoint(r.right(), r.bottom());
    }
    const TCustomEasyEditSource& doc = *Edit.EditSource();
    const QString first = Edit.Lines().GetStr(start.y());
    QString prefix;
    if (!IsBlankLine(first) && doc.LineEndCol(start.y()) >= start.x()) {
        const QString before =
            first.left(std::min(doc.GetRealChar(start.y(), start.x()), int(first.size())));
        if (Leading(before, c) == before.size())
            prefix = before;
    } else {
        // As wide as the caret's column: in tabs, one per tab stop up to it.
        int width = std::max(start.x(), 0);
        if (UseTabs) {
            // With stops at 4 and 8, column 6 gives one tab and column 8 two. The test next > col
            // ends the loop if the stops no longer advance.
            int n = 0;
            for (int col = 0, next; (next = doc.TabStopList().Get(col)) <= width && next > col;
                 col = next)
                ++n;
            width = n;
        }
        prefix = QString(width, c);
    }
    const int least = MinLeadingCount(Lines, 1, Lines.Count() - 1, c);
    const int target = !Edit.SelAvail() || start.y() == end.y()
                           ? int(prefix.size())
                           : MinLeadingCount(Edit.Lines(), start.y(), end.y(), c);
    if (least != 0 || target <= 0)
        return;
    // The first line is indented too, then loses the prefix already standing before the caret. At
    // column 0 nothing stands there, so it keeps the indent.
    const QString indent(target, c);
    for (int i = 0; i < Lines.Count(); ++i)
        if (Lines.GetLength(i) > 0)
            Lines.Put(i, indent + Lines.GetStr(i));
    // The first line goes in after what already stands before the caret.
    if (start.x() > 0 && !prefix.isEmpty() && Lines.GetStr(0).startsWith(prefix))
        Lines.Put(0, Lines.GetStr(0).mid(prefix.size()));
}
