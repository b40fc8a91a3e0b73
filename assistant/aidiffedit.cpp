/*
 * Turns search-and-replace blocks written by the model, or whole-file write tags, into changed
 * files, and words the result text that goes back. Tag text enters through ProcessFileEditTags,
 * which hands one tag at a time to the write or diff handler; diff text is then validated, parsed
 * into edits and applied, while JSON blocks become edits directly. Both diff routes meet in
 * ApplyDiffBlocks, which works on a list of lines in memory and stores nothing unless every edit
 * matched and the review did not reject the change. Validation has to come before parsing, because
 * the parser skips misplaced markers without reporting them. The hooks in DiffEditHooks are shared
 * by the whole program, and each one left unset has a fallback here.
 */
#include "assistant/aidiffedit.h"
#include "assistant/aifiletools.h"

#include "assistant/aitoolpaths.h"
#include "foundation/myunicode.h"
#include "foundation/searchutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace {

// Edited text is held with CR LF breaks while it is worked on; a file's own break style comes back
// only when ApplyDiffBlocks saves the file itself.
const QString DiffCrLf = QStringLiteral("\r\n");
// The SEARCH, divider, REPLACE and separator markers are compared with a whole trimmed line, so
// indentation does not hide them, but a line with anything else on it is plain content.
const QString MarkSearch = QStringLiteral("<<<<<<< SEARCH");
const QString MarkDivider = QStringLiteral("=======");
const QString MarkReplace = QStringLiteral(">>>>>>> REPLACE");
const QString MarkSeparator = QStringLiteral("-------");
// Unlike the other markers this one is a prefix: the number follows on the same line, as in
// ":start_line:42".
const QString MarkStartLine = QStringLiteral(":start_line:");
// A code and not a message: ParseDiffBlocks stores it in ErrorMsg, and ApplyEditToLines compares
// against it to choose the explanation the model gets. Both must use the same text.
const QString MissingSeparator = QStringLiteral("MISSING_SEPARATOR");

// The tags are looked for in text whose angle brackets are still entities. The openers stop before
// the closing "&gt;" because attributes such as name="..." come in between.
const QString WriteOpener = QStringLiteral("&lt;write_to_ide_file_content");
const QString WriteCloser = QStringLiteral("&lt;/write_to_ide_file_content&gt;");
const QString DiffOpener = QStringLiteral("&lt;apply_diff_content");
const QString DiffCloser = QStringLiteral("&lt;/apply_diff_content&gt;");

// The lines of a text, whatever its breaks; a final break ends the last line and starts none.
QStringList DiffSplitLines(const QString& Text, bool* EndsWithBreak = nullptr) {
    // "a\r\nb\n" gives the lines "a" and "b" with EndsWithBreak true; "a\n\nb" gives "a", an empty
    // line and "b" with false. An empty text gives no lines at all, while a lone break gives one
    // empty line.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(Text.mid(start, i - start));
            // CR LF is one break: without this skip the LF would end a second, empty line.
            if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // The test for n > 0 matters for an empty text, where start and n are both 0 and a final break
    // would be reported that is not there.
    const bool endsWithBreak = n > 0 && start == n;
    if (start < n)
        lines.append(Text.mid(start));
    if (EndsWithBreak)
        *EndsWithBreak = endsWithBreak;
    return lines;
}

// The reverse of DiffSplitLines, except that every break becomes CR LF. Without lines the result
// is empty even when EndsWithBreak is set, so a text whose lines were all removed does not keep a
// lone break.
QString JoinDiffLines(const QStringList& Lines, bool EndsWithBreak) {
    QString text = Lines.join(DiffCrLf);
    if (EndsWithBreak && !Lines.isEmpty())
        text += DiffCrLf;
    return text;
}

// The number of a line-number marker line (T trimmed); false when T is none.
bool ParseLineMarker(const QString& T, int& Number) {
    // ":start_line:42" and ":start_line:42:" both give 42. A number that cannot be read still
    // counts as a marker, with Number 0, which the callers treat as no hint; the line therefore
    // does not end up in the search content.
    if (T.startsWith(MarkStartLine)) {
        QString rest = T.mid(MarkStartLine.size()).trimmed();
        if (rest.endsWith(u':'))
            rest.chop(1);
        bool ok = false;
        Number = rest.toInt(&ok);
        if (!ok)
            Number = 0;
        return true;
    }
    // The short form, a colon and a number such as ":42". Other text after the colon makes the
    // line ordinary content, and so does ":-1".
    if (T.startsWith(u':')) {
        bool ok = false;
        const int value = T.mid(1).trimmed().toInt(&ok);
        if (ok && value != -1) {
            Number = value;
            return true;
        }
    }
    return false;
}

// Marker is what was found, Line its 1-based line in the diff text, and Expected the marker that
// the validator's current state allows next.
QString MalformedText(const QString& Marker, int Line, const QString& Expected) {
    return QStringLiteral("ERROR: Diff block is malformed: marker '%1' found at line %2. "
                          "Expected: %3")
        .arg(Marker)
        .arg(Line)
        .arg(Expected);
}

// Takes off the break that follows an opening tag or marker, and no more than one: "\r\n\r\nfoo"
// becomes "\r\nfoo", so a blank first line that was meant survives. CR LF is tested first, since
// otherwise only its CR would go.
QString RemoveOneLeadingBreak(const QString& Text) {
    if (Text.startsWith(DiffCrLf))
        return Text.mid(2);
    if (Text.startsWith(u'\n') || Text.startsWith(u'\r'))
        return Text.mid(1);
    return Text;
}

// The value is cut at the next literal quote before its entities are decoded, so a &quot; inside
// it does not end it early. A missing attribute gives an empty string; a value without its closing
// quote runs to the end of Attributes.
QString AttributeValue(const QString& Attributes, const QString& Name) {
    const QString key = Name + QStringLiteral("=\"");
    const qsizetype at = Attributes.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    const qsizetype to = Attributes.indexOf(u'"', from);
    return DecodeTagEntities(to < 0 ? Attributes.mid(from) : Attributes.mid(from, to - from));
}

// Holds the claim on a file name for the length of a scope. The constructor tries to claim it, and
// the destructor gives it back on every way out of the function, but only if this object got it,
// so a refused second guard cannot release the first one's claim. Callers must check Claimed
// before they touch the file.
class TBusyFileGuard {
public:
    explicit TBusyFileGuard(const QString& Name)
        : FName(Name), FClaimed(MarkFileBusyInTurn(Name)) {}
    ~TBusyFileGuard() {
        if (FClaimed)
            ClearFileBusyInTurn(FName);
    }
    // A copy would carry the same claim and release it a second time.
    TBusyFileGuard(const TBusyFileGuard&) = delete;
    TBusyFileGuard& operator=(const TBusyFileGuard&) = delete;
    bool Claimed() const { return FClaimed; }

private:
    QString FName;
    bool FClaimed;
};

// The name the model and the user see: relative to the base folder when inside it.
QString DiffDisplayName(const QString& FullPath, const QString& Base) {
    if (!Base.isEmpty() && FullPath.startsWith(Base))
        return FullPath.mid(Base.size());
    return FullPath;
}

// The positions where Search matches Lines.
bool LinesMatchAt(const QStringList& Lines, const QStringList& Search, qsizetype At) {
    // The caller must keep At between 0 and Lines.size() - Search.size(), as nothing is checked
    // here. Lines are compared exactly, including case and leading or trailing spaces; the kind of
    // line break plays no part since it is already split off.
    for (qsizetype k = 0; k < Search.size(); ++k)
        if (Lines[At + k] != Search[k])
            return false;
    return true;
}

// One edit on the lines of a text. HintIndex is the 0-based line the hint names in the text as
// it is now (-1: no hint); DisplayHint the hint as the model wrote it.
bool ApplyEditToLines(QStringList& Lines, const TDiffEdit& Edit, int HintIndex, int DisplayHint,
                      QString& Error, TDiffRange& Range) {
    // Every failure below returns before Lines is changed. ApplyDiffBlocks relies on this to go on
    // with the next block after a failed one and to report all failures together.
    const QStringList search = DiffSplitLines(Edit.SearchContent);
    // Nothing to search for: the rest of the edit is examined to name the likely cause, from the
    // parser's missing-separator code, to a separator or line marker that slipped into the
    // replacement, to a block that is simply empty.
    if (search.isEmpty()) {
        if (Edit.ErrorMsg == MissingSeparator)
            Error = QStringLiteral(
                "Invalid diff format: Missing '-------' separator in SEARCH section. \r\nThe "
                "SEARCH section must include the '-------' marker after the line number to "
                "indicate where content begins.\r\n\r\nExample:\r\n<<<<<<< SEARCH\r\n"
                ":start_line:42\r\n-------\r\n[search content here]");
        else if (Edit.ReplaceContent.contains(MarkSeparator))
            Error = QStringLiteral(
                "Invalid diff format: Found '-------' separator in REPLACE content. The "
                "'-------' marker should only appear in the SEARCH section after the line "
                "marker.");
        else {
            // Looks for the long marker anywhere in the replacement, but for the short form only
            // on its first line. With ":42\r\nfoo" the LF is at index 4, so the three characters
            // "42\r" are taken and trimmed to 42.
            bool lineMarker = Edit.ReplaceContent.contains(MarkStartLine);
            if (!lineMarker && Edit.ReplaceContent.startsWith(u':')) {
                const qsizetype lf = Edit.ReplaceContent.indexOf(u'\n');
                bool ok = false;
                const int value =
                    Edit.ReplaceContent.mid(1, lf < 0 ? -1 : lf - 1).trimmed().toInt(&ok);
                lineMarker = ok && value >= 0;
            }
            Error = lineMarker
                        ? QStringLiteral("Invalid diff format: Found line number marker in "
                                         "REPLACE content. Line markers should only appear in "
                                         "the SEARCH section.")
                        : QStringLiteral("Empty search content is not allowed");
        }
        return false;
    }
    if (Edit.SearchContent == Edit.ReplaceContent) {
        Error =
            QStringLiteral("Search and replace content are identical - no changes would be made");
        return false;
    }
    // From here positions are 0-based indexes into the lines as earlier edits left them, not as
    // the file was first read.
    const qsizetype count = Lines.size();
    // With 10 lines and a search of 3 this is 7. It is negative when the search is longer than the
    // text; both loops below then end without a match.
    const qsizetype last = count - search.size(); // last position where the search fits
    qsizetype match = -1;
    if (HintIndex >= 0) {
        // A hint past the end is refused and not moved to the last line. The message shows the
        // number the model wrote, since HintIndex may have been shifted by earlier edits.
        if (HintIndex >= count) {
            Error = QStringLiteral("Invalid start line: %1. File has %2 lines.")
                        .arg(DisplayHint)
                        .arg(count);
            return false;
        }
        // The occurrence nearest to the hint; at equal distance the one below it. A hint is a
        // line number the model remembers, often a few lines off in either direction.
        for (qsizetype d = 0; match < 0 && (HintIndex + d <= last || HintIndex - d >= 0); ++d) {
            // With a hint of 5 and matches at 3 and 7, both are two lines away and 7 wins; with
            // matches at 4 and 7 the one at 4 is found first, at distance 1. The search ends once
            // neither direction has a position left.
            const qsizetype below = HintIndex + d;
            const qsizetype above = HintIndex - d;
            if (below <= last && LinesMatchAt(Lines, search, below))
                match = below;
            else if (d > 0 && above >= 0 && above <= last && LinesMatchAt(Lines, search, above))
                match = above;
        }
    } else {
        // Without a hint the match has to be unique, so the scan goes on after the first hit to
        // count the rest. Overlapping hits count separately: two equal lines searched in three
        // equal lines give 2.
        int found = 0;
        for (qsizetype at = 0; at <= last; ++at)
            if (LinesMatchAt(Lines, search, at)) {
                if (found == 0)
                    match = at;
                ++found;
            }
        // Guessing between equal places could change the wrong one. The answer offers match + 1,
        // the 1-based line of the first hit, for use as start_line.
        if (found > 1) {
            Error = QStringLiteral(
                        "Multiple matches found (%1 occurrences). To avoid ambiguity, either "
                        "specify a start_line parameter (e.g., start_line: %2 for the first "
                        "occurrence) or expand the search block to include more unique "
                        "context.")
                        .arg(found)
                        .arg(match + 1);
            return false;
        }
    }
    if (match < 0) {
        Error = HintIndex >= 0
                    ? QStringLiteral("No match found for search content starting at line %1")
                          .arg(DisplayHint)
                    : QStringLiteral("No match found for search content");
        // Recognises a first search line such as "12 | foo", copied together with a line-number
        // column. It only adds advice to the error; the numbers are not stripped and the search is
        // not tried again.
        static const QRegularExpression lineNumbers(QStringLiteral("^\\s*\\d+\\s*\\|\\s+"));
        if (lineNumbers.match(search.first()).hasMatch())
            Error += QStringLiteral(
                ". Note: It appears your search block includes line numbers "
                "(e.g., \"123 | ...\"). Line numbers shown by the Read tool are not part of the "
                "actual file content and should not be included in the search block.");
        return false;
    }
    // An empty replacement has no lines, so the edit simply deletes the matched ones.
    const QStringList replacement = DiffSplitLines(Edit.ReplaceContent);
    QStringList result;
    result.reserve(count - search.size() + replacement.size());
    // The strings are moved out of Lines, which leaves it unusable until the assignment below. No
    // failure return may be placed between the two.
    for (qsizetype i = 0; i < match; ++i)
        result.append(std::move(Lines[i]));
    result.append(replacement);
    for (qsizetype i = match + search.size(); i < count; ++i)
        result.append(std::move(Lines[i]));
    Lines = std::move(result);
    // The range counts lines as they were just before this edit. Two lines matched at index 4 and
    // replaced by five give StartLine 4, EndLine 5 and LinesAdded 3; LinesAdded is negative when
    // the text shrinks.
    Range.StartLine = int(match);
    Range.EndLine = int(match + search.size() - 1);
    Range.LinesAdded = int(replacement.size() - search.size());
    return true;
}

// Wraps a validator message together with the expected block layout and a complete example, so the
// model can correct its format from the answer alone.
QString FormatHelpText(const QString& Error) {
    const QStringList lines = {
        QStringLiteral("# Diff Application Error"),
        QString(),
        Error,
        QString(),
        QStringLiteral("CORRECT FORMAT:"),
        MarkSearch,
        QStringLiteral(":start_line: followed by the line number (e.g., :start_line:42)"),
        MarkSeparator,
        QStringLiteral("[exact content to find including whitespace]"),
        MarkDivider,
        QStringLiteral("[new content to replace with]"),
        MarkReplace,
        QString(),
        QStringLiteral("EXAMPLE:"),
        MarkSearch,
        QStringLiteral(":start_line:67"),
        MarkSeparator,
        QStringLiteral("    public static function foo()"),
        MarkDivider,
        QStringLiteral("    /**"),
        QStringLiteral("     * Documentation here"),
        QStringLiteral("     */"),
        QStringLiteral("    public static function foo()"),
        MarkReplace,
    };
    return lines.join(DiffCrLf) + DiffCrLf;
}

QString DiffErrorText(const QString& Message) {
    return QStringLiteral("# Diff Application Error") + DiffCrLf + DiffCrLf + Message + DiffCrLf;
}

// The line break a file uses, by its first one; LF for a file without any.
QString FileLineBreak(const QString& Text) {
    // The first break stands for the whole file, even if others differ. A CR counts as CR LF only
    // when an LF directly follows it.
    const qsizetype at = Text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (at < 0)
        return QStringLiteral("\n");
    if (Text[at] == u'\r')
        return at + 1 < Text.size() && Text[at + 1] == u'\n' ? DiffCrLf : QStringLiteral("\r");
    return QStringLiteral("\n");
}

} // namespace

// One set of hooks, created at the first call and handed out by reference, so what the program
// installs here is seen by all the functions below.
TDiffEditHooks& DiffEditHooks() {
    static TDiffEditHooks hooks;
    return hooks;
}

// &amp; must be decoded last. "&amp;lt;" then becomes the literal text "&lt;"; decoded first, it
// would turn into "<" in a second step and change what the author of the text had escaped.
QString DecodeTagEntities(const QString& Text) {
    QString s = Text;
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

// A backslash before a marker lets that marker stand in the content: "\=======" becomes "=======".
// Call it only after the markers have been recognised, or the restored line would be taken for a
// real one. The replacement works anywhere in a line, not just at its start.
QString UnescapeDiffMarkers(const QString& Text) {
    QString s = Text;
    for (const QString& marker :
         {MarkSearch, MarkDivider, MarkReplace, MarkSeparator, MarkStartLine})
        s.replace(u'\\' + marker, marker);
    return s;
}

bool ValidateDiffMarkers(const QString& DiffText, QString& Error) {
    // The markers have to come in the order SEARCH, divider, REPLACE, and each state refuses the
    // two that do not fit. Text outside a block is ignored, so a text with no markers at all
    // passes; ApplyDiffText catches that case by the empty list of edits.
    enum { Outside, InSearch, InReplace } state = Outside;
    QString markerText;
    bool firstReplaceLine = false;
    const QStringList lines = DiffSplitLines(DiffText);
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        const int lineNo = i + 1;
        switch (state) {
        case Outside:
            if (t == MarkDivider || t == MarkReplace) {
                Error = MalformedText(t, lineNo, MarkSearch);
                return false;
            }
            if (t == MarkSearch)
                state = InSearch;
            break;
        case InSearch: {
            if (t == MarkSearch || t == MarkReplace) {
                Error = MalformedText(t, lineNo, MarkDivider);
                return false;
            }
            int number = 0;
            if (t == MarkDivider) {
                state = InReplace;
                firstReplaceLine = true;
            } else if (ParseLineMarker(t, number))
                markerText = t;
            break;
        }
        case InReplace:
            if (t == MarkSearch || t == MarkDivider) {
                Error = MalformedText(t, lineNo, MarkReplace);
                return false;
            }
            // Only the first line after the divider is checked for a repeated line marker or
            // separator. Further down such a line may be genuine content of the new text.
            if (firstReplaceLine) {
                firstReplaceLine = false;
                if (!markerText.isEmpty() && t == markerText) {
                    Error = QStringLiteral(
                                "ERROR: Invalid diff format: line marker '%1' found in REPLACE "
                                "section at line %2. \r\nThis line marker should only appear in "
                                "the SEARCH section, not in the REPLACE section.\r\n\r\nTO FIX: "
                                "Delete these two lines after the ======= marker:\r\n%3\r\n"
                                "-------\r\n\r\nThe REPLACE section must start DIRECTLY with "
                                "your new content (e.g., the PHPDoc comment).")
                                .arg(t)
                                .arg(lineNo)
                                .arg(t);
                    return false;
                }
                if (t == MarkSeparator) {
                    Error = QStringLiteral(
                                "ERROR: Invalid diff format: '%1' separator found immediately "
                                "after '%2' at line %3. \r\nThe '%1' separator should only "
                                "appear once in the SEARCH section after the line marker.\r\n"
                                "\r\nTO FIX: Remove the '%1' line from the REPLACE section. The "
                                "REPLACE section should start directly with the new content.")
                                .arg(MarkSeparator, MarkDivider)
                                .arg(lineNo);
                    return false;
                }
            }
            if (t == MarkReplace)
                state = Outside;
            break;
        }
    }
    // The text ended inside a block. The message names the marker that would have come next: the
    // divider while in SEARCH, otherwise the REPLACE marker.
    if (state != Outside) {
        Error = QStringLiteral("ERROR: Unexpected end of sequence: Expected '%1' was not found.")
                    .arg(state == InSearch ? MarkDivider : MarkReplace);
        return false;
    }
    Error.clear();
    return true;
}

// Expects text that ValidateDiffMarkers accepted. An edit is added only at its REPLACE marker, so
// an unfinished block would vanish without an error, and a SEARCH marker inside a block would be
// read as content.
TDiffEditArray ParseDiffBlocks(const QString& DiffText) {
    TDiffEditArray edits;
    enum { Outside, InSearch, InReplace } state = Outside;
    TDiffEdit edit;
    QString collected;
    bool separatorSeen = false;
    bool contentBeforeSeparator = false;
    bool firstReplaceLine = true;
    for (const QString& line : DiffSplitLines(DiffText)) {
        const QString t = line.trimmed();
        int number = 0;
        switch (state) {
        case Outside:
            if (t == MarkSearch) {
                // Everything kept per block is reset here, so that a hint or error of the previous
                // block does not leak into this one.
                edit = TDiffEdit();
                collected.clear();
                separatorSeen = false;
                contentBeforeSeparator = false;
                state = InSearch;
            }
            break;
        case InSearch:
            if (t == MarkDivider) {
                edit.SearchContent = RemoveOneLeadingBreak(collected);
                // There were lines before the divider but none after a separator, as in
                // ":start_line:3", "foo", "=======". The edit is still kept, with the code set, so
                // that applying it yields the fitting explanation.
                if (edit.SearchContent.isEmpty() && contentBeforeSeparator)
                    edit.ErrorMsg = MissingSeparator;
                collected.clear();
                firstReplaceLine = true;
                state = InReplace;
            } else if (ParseLineMarker(t, number))
                edit.StartLine = number;
            else if (t == MarkSeparator)
                separatorSeen = true;
            else if (separatorSeen) {
                if (!collected.isEmpty())
                    collected += DiffCrLf;
                collected += line;
            } else if (!t.isEmpty())
                contentBeforeSeparator = true;
            break;
        case InReplace:
            if (t == MarkReplace) {
                // Unescaping waits until the block is complete: during the scan the backslash is
                // what keeps an escaped marker from changing the state.
                edit.ReplaceContent = UnescapeDiffMarkers(RemoveOneLeadingBreak(collected));
                edit.SearchContent = UnescapeDiffMarkers(edit.SearchContent);
                edits.append(edit);
                state = Outside;
            } else {
                // The first line goes in as it is, every later one after a break: an empty first
                // line becomes the one leading break removed at the end.
                if (!firstReplaceLine)
                    collected += DiffCrLf;
                collected += line;
                firstReplaceLine = false;
            }
            break;
        }
    }
    return edits;
}

bool ApplyOneDiffEdit(QString& Text, const TDiffEdit& Edit, QString& Error, TDiffRange& Range) {
    // Applies a single edit with its hint taken as it is, where a StartLine below 1 means no hint.
    // On failure Text is left as it was; on success all its breaks are CR LF, and it ends with a
    // break only if it did before.
    bool endsWithBreak = false;
    QStringList lines = DiffSplitLines(Text, &endsWithBreak);
    if (!ApplyEditToLines(lines, Edit, Edit.StartLine >= 1 ? Edit.StartLine - 1 : -1,
                          Edit.StartLine, Error, Range))
        return false;
    Text = JoinDiffLines(lines, endsWithBreak);
    return true;
}

int MapLineThroughDiffRanges(int Line, const TDiffRangeArray& Ranges) {
    // Each range counts lines of the text as it was when its edit was applied, so the line is
    // carried through the edits one after another.
    for (const TDiffRange& range : Ranges) {
        if (Line > range.EndLine)
            Line += range.LinesAdded;
        else if (Line >= range.StartLine)
            Line = range.StartLine;
    }
    return Line;
}

void ApplyDiffBlocks(const QString& FileName, const TDiffEditArray& Edits, QString& Result,
                     QString& Summary) {
    if (Edits.isEmpty()) {
        Result = DiffErrorText(QStringLiteral("No diff blocks provided."));
        Summary = QStringLiteral("No diffs to apply");
        return;
    }
    const QString base = GetToolBaseFolder();
    const QString fullPath = ResolveToolPath(FileName, base);
    // The containment check comes before the test for existence, so a path outside the base folder
    // gets the same refusal whether or not there is a file.
    if (!fullPath.isEmpty()) {
        const QString refusal = ToolPathRefusal(fullPath, base);
        if (!refusal.isEmpty()) {
            Result = refusal;
            Summary = QStringLiteral("Access denied");
            return;
        }
    }
    const QString display = fullPath.isEmpty() ? FileName : DiffDisplayName(fullPath, base);
    if (fullPath.isEmpty() || !QFileInfo(fullPath).isFile()) {
        Result = DiffErrorText(QStringLiteral("File not found: ") + display);
        Summary = QStringLiteral("File not found");
        return;
    }

    QString current;
    int caretLine = -1;
    int topLine = -1;
    bool inDocument = false;
    TDecodedText decoded;
    // When the hook supplies a text for this path, the edits are made on that text and the file is
    // not read here. The caret and top lines it gives are 0-based; -1 means there is none.
    if (DiffEditHooks().FindDocumentText)
        inDocument = DiffEditHooks().FindDocumentText(fullPath, current, caretLine, topLine);
    if (!inDocument) {
        try {
            decoded = ReadTextFile(fullPath);
        } catch (const ETextFileError& e) {
            Result = DiffErrorText(e.Message());
            Summary = QStringLiteral("File could not be read");
            return;
        }
        current = NormalizeLineBreaks(decoded.Text);
        // Both are reset in case the hook changed them although it found no document.
        caretLine = topLine = -1;
    }

    bool endsWithBreak = false;
    QStringList lines = DiffSplitLines(current, &endsWithBreak);

    // Edits without a hint first, then by hint; edits of one hint keep the model's order.
    TDiffEditArray sorted = Edits;
    // Hints of 40, 0 and 12 are applied as 0, 12, 40. The sort has to be stable, otherwise blocks
    // without a hint could change places among themselves.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TDiffEdit& A, const TDiffEdit& B) {
        return A.StartLine < B.StartLine;
    });

    TDiffRangeArray ranges;
    QStringList failures;
    int applied = 0;
    int lastStartLine = 0;
    for (int i = 0; i < sorted.size(); ++i) {
        const TDiffEdit& edit = sorted[i];
        // A hint names a line of the file as the model read it: carried through the edits made
        // so far, it moves only by what they added above it.
        const int hint =
            edit.StartLine >= 1 ? MapLineThroughDiffRanges(edit.StartLine - 1, ranges) : -1;
        QString error;
        TDiffRange range;
        if (ApplyEditToLines(lines, edit, hint, edit.StartLine, error, range)) {
            ranges.append(range);
            ++applied;
            lastStartLine = edit.StartLine;
        } else
            failures.append(QStringLiteral("Diff block %1 failed: %2").arg(i + 1).arg(error));
    }

    // All or nothing: one failed block discards the others too, as the changes so far exist only
    // in the local list of lines.
    if (!failures.isEmpty()) {
        Result = QStringLiteral("# Diff Application Failed") + DiffCrLf + DiffCrLf;
        if (Edits.size() == 1)
            Result += QStringLiteral("The search_content was not found in the file.") + DiffCrLf +
                      DiffCrLf;
        else
            Result += QStringLiteral("%1 of %2 diff blocks failed to match.")
                          .arg(failures.size())
                          .arg(Edits.size()) +
                      DiffCrLf + DiffCrLf +
                      QStringLiteral("The search_content in the following diff blocks was not "
                                     "found in the file:") +
                      DiffCrLf + failures.join(DiffCrLf) + DiffCrLf;
        Result += QStringLiteral("This usually means the file content has changed or differs "
                                 "from what was expected.") +
                  DiffCrLf + QStringLiteral("No changes were made to the file.") + DiffCrLf;
        Summary = QStringLiteral("Diff failed: search content not found");
        return;
    }

    const QString working = JoinDiffLines(lines, endsWithBreak);
    TDiffReview review;
    // Without the hook the permission is 1, which asks for a review. The review is skipped for
    // permission 2 or when no review callback is set, and the edited text is then taken as final.
    const int permission = DiffEditHooks().WritePermission ? DiffEditHooks().WritePermission() : 1;
    if (permission == 2 || !OnReviewFileChange)
        review.FinalText = working;
    else
        review = OnReviewFileChange(display, current, working, false);

    // Outcome 1 is a rejection without a reason, outcome 2 one that may carry the user's message.
    // Both return before anything is written.
    if (review.Outcome == 1) {
        Result = QStringLiteral("# Diff Application Rejected") + DiffCrLf + DiffCrLf +
                 QStringLiteral("User rejected the diff application for \"%1\" without "
                                "providing a reason. Do not immediately retry this exact same "
                                "diff. Please explain what you were trying to accomplish with "
                                "this file modification, then either continue with other parts "
                                "of the task if possible, or ask the user for specific guidance "
                                "about how to proceed.")
                     .arg(display) +
                 DiffCrLf;
        Summary = QStringLiteral("Diff rejected");
        return;
    }
    if (review.Outcome == 2) {
        Result = QStringLiteral("# Diff Application Rejected") + DiffCrLf + DiffCrLf +
                 QStringLiteral("User rejected the diff application for \"%1\".").arg(display) +
                 DiffCrLf;
        if (!review.Message.isEmpty())
            Result += DiffCrLf + QStringLiteral("User message: ") + review.Message + DiffCrLf;
        Summary = review.Message.isEmpty() ? QStringLiteral("Diff rejected")
                                           : QStringLiteral("Diff rejected: ") + review.Message;
        return;
    }

    // The review may hand back a text other than the proposed one, for instance when only some
    // changes were accepted, so what follows uses this text and not working.
    const QString finalText = NormalizeLineBreaks(review.FinalText);
    if (DiffEditHooks().ApplyTextToFile) {
        const int mappedTop = topLine >= 0 ? MapLineThroughDiffRanges(topLine, ranges) : topLine;
        const int mappedCaret =
            caretLine >= 0 ? MapLineThroughDiffRanges(caretLine, ranges) : caretLine;
        const int target = inDocument ? mappedCaret + 1 : lastStartLine;
        Summary =
            DiffEditHooks().ApplyTextToFile(fullPath, finalText, ranges, mappedTop, target, false);
    } else {
        // Written back in the file's own encoding and line breaks.
        if (inDocument) {
            // The text came from the document, so the file has not been decoded yet. It is read
            // here only to learn its encoding and line breaks; its content is not used.
            try {
                decoded = ReadTextFile(fullPath);
            } catch (const ETextFileError&) {
                decoded = TDecodedText(); // written as UTF-8 with LF
            }
        }
        QString onDisk = finalText;
        const QString lineBreak = FileLineBreak(decoded.Text);
        if (lineBreak != DiffCrLf)
            onDisk.replace(DiffCrLf, lineBreak);
        QString error;
        // A file without a known encoding is written as UTF-8 without a byte order mark. If saving
        // fails, the error replaces the success text and the function ends here.
        if (!SaveTextToFile(onDisk, fullPath,
                            decoded.Encoding ? decoded.Encoding : NoBOMUtf8Encoding(), &error)) {
            Result = DiffErrorText(error);
            Summary = QStringLiteral("Diff not written");
            return;
        }
        Summary = QStringLiteral("Applied %1 diff(s) to %2").arg(applied).arg(display);
    }
    Result = QStringLiteral("# Diff Application Result") + DiffCrLf + DiffCrLf;
    // This comparison decides which answer the model gets. A difference other than trailing spaces
    // means the user changed or dropped parts in the review, and the model is told not to apply
    // them again.
    if (TextsEqualIgnoringTrailingSpaces(finalText, working))
        Result += QStringLiteral("Successfully applied %1 diff(s) to file \"%2\"")
                      .arg(applied)
                      .arg(display);
    else
        Result += QStringLiteral("Partially applied diffs to file \"%1\" - user selectively "
                                 "accepted only some changes and intentionally rejected others. "
                                 "Respect these selective edits and do not re-apply what was "
                                 "rejected. Continue with other aspects of the task as needed.")
                      .arg(display) +
                  DiffCrLf + QStringLiteral("Failed diffs:") + DiffCrLf;
}

void ApplyDiffText(const QString& FileName, const QString& DiffText, QString& Result,
                   QString& Summary) {
    QString error;
    // A format error is answered with the full format help, before the file name is even resolved.
    if (!ValidateDiffMarkers(DiffText, error)) {
        Result = FormatHelpText(error);
        Summary = QStringLiteral("Invalid diff format");
        return;
    }
    const TDiffEditArray edits = ParseDiffBlocks(DiffText);
    if (edits.isEmpty()) {
        Result = QStringLiteral("# Diff Application Error") + DiffCrLf + DiffCrLf +
                 QStringLiteral("No valid diff blocks found in the provided content.");
        Summary = QStringLiteral("Invalid diff format");
        return;
    }
    ApplyDiffBlocks(FileName, edits, Result, Summary);
}

void ApplyJsonDiffBlocks(const QString& FileName, const nlohmann::ordered_json& Blocks,
                         const QString& Reason, QString& Result, QString& Summary, bool& IsError) {
    Q_UNUSED(Reason);
    Result.clear();
    Summary.clear();
    IsError = false;
    // Refuses anything but a non-empty array, so the loop below has at least one block to look at.
    if (!Blocks.is_array() || Blocks.empty()) {
        Result = QStringLiteral("Error: No diff blocks provided");
        Summary = QStringLiteral("No diffs to apply");
        IsError = true;
        return;
    }
    // Gives an empty string for a key that is missing or not a string. For search_content that is
    // an error further down; for replace_content it means that the matched lines are deleted.
    auto text = [](const nlohmann::ordered_json& Object, const char* Key) {
        const auto it = Object.find(Key);
        if (it == Object.end() || !it->is_string())
            return QString();
        return QString::fromStdString(it->get<std::string>());
    };
    TDiffEditArray edits;
    QStringList errors;
    for (std::size_t i = 0; i < Blocks.size(); ++i) {
        const auto& block = Blocks[i];
        TDiffEdit edit;
        if (!block.is_object()) {
            errors.append(QStringLiteral("Error: Invalid diff block at index %1").arg(i));
            // The empty edit keeps the block's place in the list. It has no search text, so
            // ApplyEditToLines refuses it and the whole call changes nothing.
            edits.append(edit);
            continue;
        }
        const auto start = block.find("start_line");
        if (start != block.end()) {
            // The value is clamped before it is narrowed to int, so a huge number cannot wrap
            // around: -3 becomes 0, which is no hint, and five billion becomes 1 << 30, which is
            // then refused as past the end of the file. A string that is not a number gives 0 as
            // well.
            if (start->is_number_integer())
                edit.StartLine = int(std::clamp<long long>(start->get<long long>(), 0, 1 << 30));
            else if (start->is_string())
                edit.StartLine = QString::fromStdString(start->get<std::string>()).toInt();
        }
        edit.SearchContent = text(block, "search_content");
        edit.ReplaceContent = text(block, "replace_content");
        // One block without search text ends the call at once, before the file is looked at, even
        // if the blocks before it were good.
        if (edit.SearchContent.isEmpty()) {
            Result = errors.join(DiffCrLf);
            if (!Result.isEmpty())
                Result += DiffCrLf;
            Result += QStringLiteral("Error: Empty search_content in diff block %1").arg(i + 1);
            Summary = QStringLiteral("Invalid diff blocks");
            IsError = true;
            return;
        }
        edits.append(edit);
    }
    ApplyDiffBlocks(FileName, edits, Result, Summary);
}

// A quick test for the openers alone. A true result does not mean that the tag is complete or has
// a file name.
bool HasFileEditTags(const QString& Text) {
    return Text.contains(WriteOpener) || Text.contains(DiffOpener);
}

void ProcessWriteFileTag(const QString& Text, QString& Result, QString& Summary, bool& Done) {
    Result.clear();
    Summary.clear();
    Done = false;
    const qsizetype open = Text.indexOf(WriteOpener);
    if (open < 0)
        return;
    const qsizetype close = Text.indexOf(WriteCloser, open);
    const qsizetype gt = Text.indexOf(QStringLiteral("&gt;"), open);
    // An opener that lacks its own "&gt;" would find the one that ends the closing tag, which lies
    // after close; such a tag, like one still without a closer, is passed over with empty results.
    if (close < 0 || gt < 0 || gt > close)
        return;
    const QString attributes = Text.mid(open, gt - open);
    // The 4 is the length of "&gt;". The leading break is removed before decoding, so only a break
    // that really follows the tag is dropped.
    QString content = DecodeTagEntities(RemoveOneLeadingBreak(Text.mid(gt + 4, close - gt - 4)));
    const QString name = AttributeValue(attributes, QStringLiteral("name"));
    const QString endsWithout =
        AttributeValue(attributes, QStringLiteral("ends_without_newline")).toLower();
    // The final break stays unless the attribute says "true" or "yes" in any letter case; a
    // missing attribute or another value keeps it.
    const bool keepFinalBreak = endsWithout != u"true" && endsWithout != u"yes";
    if (name.isEmpty()) {
        Result = QStringLiteral("Error: No filename provided in the write_to_ide_file_content "
                                "tag.");
        Summary = QStringLiteral("Response error: No filename provided");
        return;
    }
    // The claim lasts until the function returns and so covers the write below. If the name is
    // already claimed, the function leaves with Result and Summary empty and Done false.
    const TBusyFileGuard busy(name);
    if (!busy.Claimed())
        return;
    // Takes off one break at most: "a\r\n\r\n" becomes "a\r\n". CR LF is tested first so that the
    // pair goes as a whole.
    if (!keepFinalBreak) {
        if (content.endsWith(DiffCrLf))
            content.chop(2);
        else if (content.endsWith(u'\n') || content.endsWith(u'\r'))
            content.chop(1);
    }
    if (DiffEditHooks().WriteEntireFile)
        DiffEditHooks().WriteEntireFile(name, content, Result, Summary);
    else {
        // Without the file tools: the file written as it is, inside the tools' folder only.
        const QString base = GetToolBaseFolder();
        const QString fullPath = ResolveToolPath(name, base);
        // An empty path is caught before the containment check is asked, and any refusal text
        // keeps SaveTextToFile from being called.
        const QString refusal =
            fullPath.isEmpty() ? QStringLiteral("Error: no folder to write \"%1\" in.").arg(name)
                               : ToolPathRefusal(fullPath, base);
        QString error;
        if (!refusal.isEmpty()) {
            Result = refusal;
            Summary = QStringLiteral("Access denied");
        } else if (!SaveTextToFile(content, fullPath, NoBOMUtf8Encoding(), &error)) {
            Result = QStringLiteral("Error: ") + error;
            Summary = QStringLiteral("File not written");
        } else {
            Result = QStringLiteral("Successfully wrote file \"%1\"")
                         .arg(DiffDisplayName(fullPath, base));
            Summary = QStringLiteral("File written");
        }
    }
    Done = true;
}

void ProcessApplyDiffTag(const QString& Text, QString& Result, QString& Summary, bool& Done) {
    Result.clear();
    Summary.clear();
    Done = false;
    const qsizetype open = Text.indexOf(DiffOpener);
    if (open < 0)
        return;
    const qsizetype close = Text.indexOf(DiffCloser, open);
    const qsizetype gt = Text.indexOf(QStringLiteral("&gt;"), open);
    if (close < 0 || gt < 0 || gt > close)
        return;
    const QString attributes = Text.mid(open, gt - open);
    const QString body = Text.mid(gt + 4, close - gt - 4);
    const QString diffOpen = QStringLiteral("&lt;diff&gt;");
    const qsizetype first = body.indexOf(diffOpen);
    // The last closer is used, so a closing diff tag that is part of the edited content does not
    // cut the diff short.
    const qsizetype last = body.lastIndexOf(QStringLiteral("&lt;/diff&gt;"));
    // The sum is where the content begins; if it lies beyond the closer, the two tags overlap or
    // stand in the wrong order. An empty content, where both are equal, passes here and is
    // reported later as having no diff blocks.
    if (first < 0 || last < 0 || first + diffOpen.size() > last) {
        Result = QStringLiteral("Error: Invalid apply_diff_content tag structure - missing "
                                "<diff> tags.");
        Summary = QStringLiteral("Response error: Invalid diff structure");
        return;
    }
    // Entities are decoded before the markers are read, because the SEARCH and REPLACE lines
    // themselves consist of angle brackets.
    const QString diffText = DecodeTagEntities(
        RemoveOneLeadingBreak(body.mid(first + diffOpen.size(), last - first - diffOpen.size())));
    const QString name = AttributeValue(attributes, QStringLiteral("name"));
    if (name.isEmpty()) {
        Result = QStringLiteral("Error: No filename provided in the apply_diff_content tag.");
        Summary = QStringLiteral("Response error: No filename provided");
        return;
    }
    const TBusyFileGuard busy(name);
    if (!busy.Claimed())
        return;
    ApplyDiffText(name, diffText, Result, Summary);
    Done = !Result.startsWith(QStringLiteral("Error:"));
}

void ProcessFileEditTags(const QString& Text, QString& Results, QString& Summaries, bool& AnyDone) {
    Results.clear();
    Summaries.clear();
    AnyDone = false;
    QString rest = Text;
    for (;;) {
        const qsizetype write = rest.indexOf(WriteOpener);
        const qsizetype diff = rest.indexOf(DiffOpener);
        if (write < 0 && diff < 0)
            break;
        // The tag that opens first is handled first, so edits happen in the order of the text. A
        // write opener at 50 and a diff opener at 10 give the diff handler its turn.
        const bool isWrite = write >= 0 && (diff < 0 || diff > write);
        QString result;
        QString summary;
        bool done = false;
        // Each handler looks for the first opener of its own kind in rest, which is the one chosen
        // above.
        if (isWrite)
            ProcessWriteFileTag(rest, result, summary, done);
        else
            ProcessApplyDiffTag(rest, result, summary, done);
        // A tag that was passed over leaves both texts empty and adds nothing, not even a
        // separating break, but the loop still goes on behind it.
        if (!result.isEmpty()) {
            if (!Results.isEmpty())
                Results += DiffCrLf;
            Results += result;
            if (done)
                AnyDone = true;
        }
        if (!summary.isEmpty()) {
            if (!Summaries.isEmpty())
                Summaries += DiffCrLf;
            Summaries += summary;
        }
        // The closer of the tag just handled, not a stray one before it.
        const QString& closer = isWrite ? WriteCloser : DiffCloser;
        const qsizetype close = rest.indexOf(closer, isWrite ? write : diff);
        // Without a closer there is no place to continue from, and with nothing after it there is
        // no more work. In the other case rest gets shorter by at least the closer, so the loop
        // ends.
        if (close < 0 || close + closer.size() >= rest.size())
            break;
        rest = rest.mid(close + closer.size());
    }
}
