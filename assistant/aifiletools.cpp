/*
 * Carries out the file tools of the AI: reading a file with line numbers, listing a folder and
 * writing a whole file. Names first pass through ResolveToolFile or the folder checks in
 * ListDirectory, and a refusal is answered in words before any content is touched. A write goes
 * from WriteEntireFile through the optional user review to ApplyTextToEditorFile, which puts the
 * text into an editor document and saves it from there. The busy set is shared state behind one
 * mutex; the reading and writing functions here do not consult it, so marking and clearing are the
 * caller's part.
 */
#include "assistant/aifiletools.h"

#include "assistant/aitoolpaths.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/stringprocs.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

// Replaces the clock of a listing when set; it must count in milliseconds, since the time limit in
// seconds is multiplied by 1000 before comparing.
std::function<qint64()> OnListingClock;
TChangeReviewer OnReviewFileChange;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A local static is built at its first use and in a thread-safe way, so the lock is ready even for
// calls made while other globals are still being set up.
QMutex& BusyLock() {
    static QMutex lock;
    return lock;
}
// To be touched with BusyLock held; the reference itself gives no protection.
QSet<QString>& BusySet() {
    static QSet<QString> set;
    return set;
}

bool IsBlank(QChar C) {
    return C.unicode() <= 32;
}

QString TrimRight(const QString& S) {
    qsizetype n = S.size();
    while (n > 0 && IsBlank(S[n - 1]))
        --n;
    return S.left(n);
}

bool ProjectSelected() {
    return !AppSettings.SelectedProject.isEmpty();
}

// The block of a file that has no lines to show: an error or a notice.
QString ShortFileBlock(const QString& DisplayName, const QString& Line) {
    return QStringLiteral("<file>\r\n<path>") + DisplayName + QStringLiteral("</path>\r\n") + Line +
           QStringLiteral("\r\n</file>");
}

} // namespace

// ---- busy set ----------------------------------------------------------------------------------

bool IsFileBusyInTurn(const QString& Name) {
    QMutexLocker locker(&BusyLock());
    return BusySet().contains(Name);
}

// Test and insertion happen under one lock, so of two threads asking for the same name one gets
// true. A caller that got false does not own the mark and must not clear it. Names are compared
// exactly, so callers have to use one spelling of a path.
bool MarkFileBusyInTurn(const QString& Name) {
    QMutexLocker locker(&BusyLock());
    if (BusySet().contains(Name))
        return false;
    BusySet().insert(Name);
    return true;
}

void ClearFileBusyInTurn(const QString& Name) {
    QMutexLocker locker(&BusyLock());
    BusySet().remove(Name);
}

// ---- texts -------------------------------------------------------------------------------------

QStringList SplitTextLines(const QString& Text) {
    // A line ends at CR, LF or the pair CR LF, and a final break opens no further line: "a\r\nb\n"
    // gives "a" and "b", and an empty text gives an empty list.
    QStringList lines;
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << Text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << Text.mid(start);
    return lines;
}

// Counts the breaks plus one, unlike SplitTextLines: "a\n" is two lines here and one there, and an
// empty text is one line. A pair CR LF is counted at its LF, so its CR is passed over.
int CountTextLines(const QString& Text) {
    int count = 1;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (Text[i] == u'\n')
            ++count;
        else if (Text[i] == u'\r' && (i + 1 >= n || Text[i + 1] != u'\n'))
            ++count;
    }
    return count;
}

// Also blind to the kind of line break and to a final one, since both texts go through
// SplitTextLines: "a \r\n" equals "a". WriteEntireFile relies on this so that such differences do
// not count as edits by the user.
bool TextsEqualIgnoringTrailingSpaces(const QString& A, const QString& B) {
    const QStringList a = SplitTextLines(A);
    const QStringList b = SplitTextLines(B);
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (TrimRight(a[i]) != TrimRight(b[i]))
            return false;
    return true;
}

bool EndsWithLineBreak(const QString& Text) {
    return Text.endsWith(u'\n') || Text.endsWith(u'\r');
}

// ---- names -------------------------------------------------------------------------------------

TToolFile ResolveToolFile(const QString& Name) {
    TToolFile file;
    const QString base = GetToolBaseFolder();
    QString full = ResolveToolPath(Name, base);
    // When no path comes back, the name itself is kept, so a relative name stays relative and is
    // later seen as not found.
    if (full.isEmpty())
        full = QString(Name).replace(u'\\', u'/').trimmed();
    if (ProjectSelected()) {
        file.DisplayName = Name;
    } else {
        QString name = QString(Name).replace(u'\\', u'/');
        file.DisplayName = name.mid(name.lastIndexOf(u'/') + 1);
    }
    // Cleaned before the refusal check, so ".." parts are folded away and the check sees the same
    // path that is later opened.
    file.FullPath = full.isEmpty() ? full : QDir::cleanPath(full);
    // A relative name without a base folder names nothing: it is "not found", not refused.
    if (IsAbsolutePath(file.FullPath))
        file.Refusal = ToolPathRefusal(file.FullPath, base);
    const QFileInfo info(file.FullPath);
    // QFileInfo would look up a relative name in the process's working folder, so the path must be
    // absolute before its answer counts. Exists says nothing about Refusal; callers test both.
    file.Exists = IsAbsolutePath(file.FullPath) && info.exists() && !info.isDir();
    return file;
}

// ---- read_file ---------------------------------------------------------------------------------

QString ReadFileWithLineNumbers(const QString& FileName, int FirstLine, int LastLine) {
    const TToolFile file = ResolveToolFile(FileName);
    if (!file.Refusal.isEmpty())
        return ShortFileBlock(file.DisplayName, QStringLiteral("<error>") + file.Refusal +
                                                    QStringLiteral("</error>"));
    if (!file.Exists)
        return ShortFileBlock(file.DisplayName, QStringLiteral("<error>File not found.</error>"));
    const QString text = ReadTextFile(file.FullPath).Text;
    if (text.isEmpty())
        return ShortFileBlock(file.DisplayName, QStringLiteral("<notice>File is empty.</notice>"));

    // Where each line starts; a text ending with a break has an empty last line.
    std::vector<qsizetype> starts{0};
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\n') {
            // The next line starts after the break: "a\nb\n" gives starts 0, 2 and 4, which makes
            // three lines with the last one empty.
            starts.push_back(i + 1);
        } else if (c == u'\r') {
            if (i + 1 < n && data[i + 1] == u'\n')
                ++i;
            starts.push_back(i + 1);
        }
    }
    const qint64 count = qint64(starts.size());
    const bool endsWithBreak = text.endsWith(u'\n') || text.endsWith(u'\r');

    const qint64 from = std::max(1, FirstLine);
    const qint64 to = LastLine == 0 ? count : qint64(LastLine);
    qint64 last = std::min(count, to);
    bool truncated = false;
    // At most 500 lines are given: a whole read of 1200 lines shows 1 to 500 and reports "500 of
    // 1200".
    if (last - from + 1 > 500) {
        last = from + 499;
        truncated = true;
    }
    // Met when the range begins past the end or is reversed: from 20 in a file of 10 lines makes
    // last 10.
    if (last < from)
        return ShortFileBlock(file.DisplayName,
                              QStringLiteral("<error>Invalid line range.</error>"));

    QString out;
    // Just a guess of 40 characters a line to save reallocations; with the cap above it stays at
    // or below 20,400, so the int cast cannot overflow.
    out.reserve(int((last - from + 1) * 40 + 400));
    out += QStringLiteral("<file>\r\n<path>") + file.DisplayName + QStringLiteral("</path>\r\n");
    if (truncated) {
        out += QStringLiteral("<notice>Showing only %1 of %2 lines. Use line_from and line_to if "
                              "you need to read more.</notice>\r\n")
                   .arg(last - from + 1)
                   .arg(to - from + 1);
        if (from == 1 && count > 600)
            out += QStringLiteral("<notice>This file has %1 lines total. Consider using "
                                  "search_content tool with this file if applicable.</notice>\r\n")
                       .arg(count);
    }
    out += QStringLiteral("<content lines=\"%1-%2\" format=\"[line-number] | [line-content]\"")
               .arg(from)
               .arg(last);
    // Said when the file's last line is in view, for only then does the missing break concern the
    // lines shown.
    if (!endsWithBreak && last == count)
        out += QStringLiteral(" ends_without_newline=\"true\"");
    out += QStringLiteral(">\r\n");
    for (qint64 k = from; k <= last; ++k) {
        const qsizetype start = starts[size_t(k - 1)];
        // A line runs to the start of the next one, or to the end of the text for the last; the
        // loop then takes its break characters off, so an empty line ends at its own start.
        qsizetype end = k < count ? starts[size_t(k)] : n;
        while (end > start && (data[end - 1] == u'\r' || data[end - 1] == u'\n'))
            --end;
        const QString number = QString::number(k);
        if (number.size() < 3)
            out += QString(3 - number.size(), u' ');
        out += number;
        out += QStringLiteral(" | ");
        out += QStringView(data + start, end - start);
        out += CrLf;
    }
    out += QStringLiteral("</content>\r\n</file>\r\n");
    return out;
}

// ---- list_files --------------------------------------------------------------------------------

namespace {

// The settings and progress of one listing. ListDirectory fills in the settings before the first
// scan; ScanFolder changes the counters, the entries and the queue.
struct TListing {
    QString Base;
    QString RelRoot;
    QString Pattern;
    std::unique_ptr<TPcreRegEx> NameRegex; // null: every name
    QStringList Exclusions;
    bool RootExcluded = false;
    bool IncludeHidden = false;
    bool Recursive = true;
    int MaxEntries = 200;
    int MaxDepth = 5;
    int TimeLimit = 60;
    qint64 StartTick = 0;
    int Folders = 0;
    int Matches = 0;
    // Ends both the scan loops and the queue. TimedOut is set along with it to choose the closing
    // note.
    bool Stopped = false;
    bool TimedOut = false;
    QStringList Entries;
    // Folders still to scan, each with its depth; the listed folder has depth 0.
    std::deque<std::pair<QString, int>> Work;
};

qint64 ListingTick() {
    if (OnListingClock)
        return OnListingClock();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// The path below the base folder, "/" at the end of a non-empty folder part.
QString RelativeFolder(const QString& Path, const QString& Base) {
    // With base "/work/app", the path "/work/app/src" becomes "src/" and the base itself becomes
    // an empty string, so entries directly in it carry no folder part.
    QString rel = Path.endsWith(u'/') ? Path : Path + u'/';
    if (!Base.isEmpty() && rel.startsWith(Base))
        rel.remove(0, Base.size());
    rel.replace(u'\\', u'/');
    if (rel.startsWith(u'/'))
        rel.remove(0, 1);
    if (!rel.isEmpty() && !rel.endsWith(u'/'))
        rel += u'/';
    return rel;
}

bool Excluded(const TListing& L, const QString& Rel) {
    if (L.Exclusions.isEmpty())
        return false;
    // A folder asked for by name is shown although it is excluded; without this its own exclusion
    // could hide all the entries below it.
    if (L.RootExcluded && Rel.startsWith(L.RelRoot))
        return false;
    return IsInFolders(Rel, L.Exclusions, QString());
}

// The name regex's first match in the name must not be empty.
bool MatchesName(const TListing& L, const QString& Name) {
    if (!L.NameRegex)
        return true;
    // The leftmost match decides: "a*" on "bar" first matches nothing at the "b", so the name is
    // left out although it holds an "a".
    TRegExMatch match;
    try {
        return L.NameRegex->Match(Name, 0, match) && match.Length() > 0;
    } catch (const ERegExError&) {
        return false;
    }
}

// Adds an entry; the first one beyond the maximum stops the listing.
void AddEntry(TListing& L, const QString& Entry) {
    ++L.Matches;
    // With a maximum of 200, the 201st match sets Stopped and is not kept; exactly 200 matches
    // leave the listing complete and without the closing note.
    if (L.Entries.size() < L.MaxEntries)
        L.Entries << Entry;
    else
        L.Stopped = true;
}

// Reads one folder: adds its matching entries and queues its subfolders instead of calling itself,
// so the order of the scan is decided by the loop in ListDirectory.
void ScanFolder(TListing& L, const QString& Path, int Depth) {
    ++L.Folders;
    // The clock is read at every 50th folder to keep the check cheap, so a scan of fewer than 50
    // folders cannot time out.
    if (L.TimeLimit > 0 && L.Folders % 50 == 0 &&
        ListingTick() - L.StartTick > qint64(L.TimeLimit) * 1000) {
        L.TimedOut = true;
        L.Stopped = true;
        return;
    }
    const QString rel = RelativeFolder(Path, L.Base);
    const QDir dir(Path);
    const QDir::Filters hidden = L.IncludeHidden ? QDir::Hidden : QDir::Filters();
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | hidden, QDir::Name);
    for (const QFileInfo& info : folders) {
        if (L.Stopped)
            return;
        const QString name = info.fileName();
        // The hidden filter alone is not enough: on Windows a leading dot does not make an entry
        // hidden.
        if (name.startsWith(u'.') && !L.IncludeHidden)
            continue;
        const QString full = Path + u'/' + name;
        // A link that leads out of the base folder is neither shown nor entered.
        if (info.isSymLink() && !ToolPathRefusal(full, L.Base).isEmpty())
            continue;
        const QString entry = rel + name + u'/';
        const bool excluded = Excluded(L, entry);
        if ((L.Pattern == QLatin1String("*.*") || MatchesMask(name, L.Pattern)) &&
            MatchesName(L, name) && !excluded)
            AddEntry(L, entry);
        // Independent of the name tests above: with "*.cpp" the folder "src" is not listed, but
        // its files are still found. The depth limit also ends the walk where a link leads back to
        // a folder above it.
        if (L.Recursive && Depth < L.MaxDepth && !excluded)
            L.Work.emplace_back(full, Depth + 1);
    }
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::System | hidden, QDir::Name);
    for (const QFileInfo& info : files) {
        if (L.Stopped)
            return;
        const QString name = info.fileName();
        if (name.startsWith(u'.') && !L.IncludeHidden)
            continue;
        if (L.Pattern != QLatin1String("*.*") && !MatchesMask(name, L.Pattern))
            continue;
        if (!MatchesName(L, name) || Excluded(L, rel + name))
            continue;
        if (info.isSymLink() && !ToolPathRefusal(Path + u'/' + name, L.Base).isEmpty())
            continue;
        AddEntry(L, rel + name);
    }
}

QString DirectoryHeaderOnly(const QString& Line) {
    return QStringLiteral("# Directory listing\r\n\r\n") + Line + CrLf;
}

} // namespace

QString ListDirectory(const QString& Path, const QString& Pattern, const QString& NameRegex,
                      int TimeLimit, bool RespectExclusions, bool IncludeHidden, int MaxEntries,
                      int MaxDepth, bool Recursive) {
    TListing L;
    L.Base = GetToolBaseFolder();
    TSearchProject project;
    if (RespectExclusions && LoadCurrentProject(project))
        L.Exclusions = project.ExcludeFilters;
    const QString dir = ResolveToolFolder(Path, L.Base);
    if (dir.isEmpty())
        return DirectoryHeaderOnly(QStringLiteral("No project is open and no file is currently "
                                                  "active. Open a project or file first."));
    const QString refusal = ToolPathRefusal(dir, L.Base);
    if (!refusal.isEmpty())
        return DirectoryHeaderOnly(refusal);
    if (!QFileInfo(dir).isDir())
        return DirectoryHeaderOnly(QStringLiteral("Directory not found: ") + Path);

    L.RelRoot = RelativeFolder(dir, L.Base);
    L.RootExcluded = !L.Exclusions.isEmpty() && !L.RelRoot.isEmpty() &&
                     IsInFolders(L.RelRoot, L.Exclusions, QString());
    // ScanFolder takes "*.*" as every name, so names without a dot such as "Makefile" match too.
    L.Pattern = Pattern.isEmpty() ? QStringLiteral("*.*") : Pattern;
    if (!NameRegex.isEmpty()) {
        // Compiled once for the whole listing; a pattern that does not compile is answered.
        try {
            L.NameRegex = std::make_unique<TPcreRegEx>(NameRegex, true);
        } catch (const ERegExError& E) {
            return DirectoryHeaderOnly(QStringLiteral("Invalid filename_regex: ") + E.Message());
        }
    }
    L.IncludeHidden = IncludeHidden;
    L.Recursive = Recursive;
    L.MaxEntries = MaxEntries;
    L.MaxDepth = MaxDepth;
    L.TimeLimit = TimeLimit;

    QString out = QStringLiteral("# Directory listing\r\n");
    if (!L.RelRoot.isEmpty())
        out += QStringLiteral("Path: ") + L.RelRoot + CrLf;
    out += QStringLiteral("Pattern: ") + L.Pattern + CrLf;
    if (!NameRegex.isEmpty())
        out += QStringLiteral("Regex: ") + NameRegex + CrLf;
    out += CrLf;

    L.StartTick = ListingTick();
    // The trailing slash goes because ScanFolder joins with its own; the root "/" alone is kept,
    // or its path would be empty.
    L.Work.emplace_back(dir.endsWith(u'/') && dir.size() > 1 ? dir.chopped(1) : dir, 0);
    // Taking from the front and adding at the back scans level by level, so a listing cut short
    // holds the entries nearest to the top.
    while (!L.Work.empty() && !L.Stopped) {
        const auto [folder, depth] = L.Work.front();
        L.Work.pop_front();
        ScanFolder(L, folder, depth);
    }

    // The scan order is by level, so entries are sorted before grouping. The second comparison
    // puts names that differ in case alone into a fixed order.
    std::sort(L.Entries.begin(), L.Entries.end(), [](const QString& A, const QString& B) {
        const int c = QString::compare(A, B, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : A < B;
    });
    QString lastFolder;
    QString indent;
    for (const QString& e : L.Entries) {
        const bool isFolder = e.endsWith(u'/');
        const QString entry = isFolder ? e.chopped(1) : e;
        const qsizetype slash = entry.lastIndexOf(u'/');
        const QString folder = entry.left(slash + 1);
        const QString name = entry.mid(slash + 1);
        // A heading is written at each change of folder, so one may come back: "src/a/",
        // "src/a/x.c", "src/b.c" give the headings "src/", "src/a/" and "src/" again.
        if (folder != lastFolder) {
            // "src/a/" holds two slashes and is indented by two spaces, "src/" by none; the
            // entries stand two further in.
            indent = QString(2 * std::max<qsizetype>(0, folder.count(u'/') - 1), u' ');
            if (!folder.isEmpty())
                out += CrLf + indent + QStringLiteral("[dir] ") + folder + CrLf;
            lastFolder = folder;
        }
        out += indent + QStringLiteral("  ") + name;
        if (isFolder)
            out += QStringLiteral("/ [dir]");
        out += CrLf;
    }
    if (L.Stopped) {
        out += QStringLiteral("\r\n...\r\n\r\n");
        if (L.TimedOut)
            out += QStringLiteral("**Note:** Output truncated due to timeout (%1s). Showing first "
                                  "%2 files found.\r\nUse a more specific path or pattern to "
                                  "reduce scan time.\r\n")
                       .arg(TimeLimit)
                       .arg(L.Entries.size());
        else
            out += QStringLiteral("**Note:** Output truncated. Showing first %1 files found.\r\n"
                                  "Use a more specific path, pattern, or reduce recursion depth "
                                  "for a complete listing.\r\n")
                       .arg(L.Entries.size());
    }
    return out;
}

// ---- write_entire_file -------------------------------------------------------------------------

namespace {

QString DocumentText(TChildForm* Form) {
    // Takes the text of the open document, unsaved edits included. The final break is a flag of
    // its own and not an empty last line, so it is added back by hand; an empty document stays
    // empty.
    auto& lines = Form->Editor()->Lines();
    QString text = lines.ToStringList().join(u'\n');
    if (lines.FinalLineBreak() && lines.Count() > 0)
        text += u'\n';
    return text;
}

const QString NoteBlock = QStringLiteral(
    "# Note to AI\r\nThe file has been created/updated in the editor.\r\nDO NOT output the file "
    "content in your response - the user can already see it in the editor.\r\nThere is no need "
    "to show the content again or explain line by line what was written.\r\n");

// The answer to a write that put the file into the editor and saved it: what happened to the
// file, then the note.
QString WrittenResultText(const QString& Heading, const QString& DisplayName,
                          const QString& Happened) {
    return QStringLiteral("# ") + Heading + QStringLiteral("\r\n\r\nFile \"") + DisplayName +
           QStringLiteral("\" ") + Happened + CrLf + NoteBlock;
}

// Said when the user changed the proposal before accepting it (Kind: "changes" or "content",
// Step: "review" or "preview").
QString UserEditsKept(const QString& Kind, const QString& Step) {
    return QStringLiteral("The user intentionally modified some of the proposed ") + Kind +
           QStringLiteral(" during ") + Step +
           QStringLiteral(". Respect these selective edits and do not re-apply what was removed. "
                          "Continue with other aspects of the task as needed.\r\n");
}

void PlaceCaret(TChildForm* Form, const QList<int>& RangeStartLines, int TopLine, int TargetLine,
                bool OpenedNow) {
    // Shows the user where the text changed. Line numbers come in counted from 1, and the editor
    // counts from 0. TargetLine is handled first, then the changed ranges, which move the view
    // again when none of them begins in sight.
    TEasyEdit* e = Form->Editor();
    const int count = e->Lines().Count();
    if (count <= 0)
        return;
    const int visible = std::max(1, e->height() / std::max(1, e->fontMetrics().height()));
    const int firstVisible = e->WindowLine();
    const int lastVisible = firstVisible + visible - 1;
    const auto reveal = [e] {
        if (e->CurrentPosition().y() == e->WindowLine())
            e->SetWindowLine(std::max(0, e->CurrentPosition().y() - 5));
    };
    if (TargetLine > 0) {
        const int line = std::min(TargetLine, count) - 1;
        e->SetCurrentPosition(QPoint(0, line));
        if (TopLine < 0) {
            reveal();
        } else {
            e->SetWindowLine(std::min(TopLine - 1, count - 1));
            if (TargetLine < TopLine || line > lastVisible)
                reveal();
        }
    }
    if (!RangeStartLines.isEmpty()) {
        bool seen = false;
        // A document opened just now had no view to preserve, so it is moved to the first change
        // in any case.
        if (!OpenedNow)
            for (int start : RangeStartLines)
                seen = seen || (start - 1 >= firstVisible && start - 1 <= lastVisible);
        if (!seen) {
            const int line =
                std::min(*std::min_element(RangeStartLines.begin(), RangeStartLines.end()), count) -
                1;
            e->SetCurrentPosition(QPoint(0, std::max(0, line)));
            e->SetWindowLine(std::max(0, line - visible / 2));
        }
    }
    e->SetCurrentPosition(QPoint(0, e->CurrentPosition().y()));
}

} // namespace

TToolWriteResult ApplyTextToEditorFile(const QString& NewText, const QList<int>& RangeStartLines,
                                       int TopLine, int TargetLine, bool UserModified,
                                       const QString& FullPath, const QString& DisplayName) {
    TToolWriteResult r;
    // Checked again here, because this function can be called without WriteEntireFile's own test
    // before it.
    const QString refusal = ToolPathRefusal(FullPath, GetToolBaseFolder());
    if (!refusal.isEmpty()) {
        r.Text = QStringLiteral("# File Update Result\r\n\r\n") + refusal + CrLf;
        r.Summary = QStringLiteral("File write refused: ") + DisplayName;
        r.IsError = true;
        return r;
    }
    const bool exists = QFileInfo(FullPath).isFile();
    TChildForm* form = FindDocumentByFileName(FullPath);
    bool openedNow = false;
    // A file on disk that is not open is opened first, so the new text replaces the old in an
    // editor document; whether that worked shows in the second search.
    if (!form && exists) {
        OpenFile(FullPath, false);
        form = FindDocumentByFileName(FullPath);
        openedNow = form != nullptr;
    }
    if (form) {
        UpdateDocumentCaption(form, 2);
        form->FormShow();
        ReloadDocumentText(form, NewText, true, true, true);
        // Must come before SaveFile: the document keeps its final break as a flag, which has to
        // follow the new text for the saved file to end as that does.
        form->Editor()->Lines().SetFinalLineBreak(EndsWithLineBreak(NewText));
        if (!form->SaveFile(form->FName, false)) {
            // The text is in the editor, but the file on disk is not: never reported as saved.
            r.Text = QStringLiteral("# File Update Result\r\n\r\nError: File \"") + DisplayName +
                     QStringLiteral("\" was updated in the editor but could not be saved.\r\n");
            r.Summary = QStringLiteral("File could not be saved: ") + DisplayName;
            r.IsError = true;
            return r;
        }
        r.Text = WrittenResultText(
            QStringLiteral("File Update Result"), DisplayName,
            UserModified ? QStringLiteral("has been updated and is open in the editor.\r\n") +
                               UserEditsKept(QStringLiteral("changes"), QStringLiteral("review"))
                         : QStringLiteral("has been rewritten and is open in the editor.\r\n"));
        r.Summary = (UserModified ? QStringLiteral("File updated successfully: <file_link>")
                                  : QStringLiteral("File rewritten successfully: <file_link>")) +
                    DisplayName + QStringLiteral("</file_link>");
        if (TargetLine > 0 || !RangeStartLines.isEmpty())
            PlaceCaret(form, RangeStartLines, TopLine, TargetLine, openedNow);
        return r;
    }
    if (exists) {
        r.Text = QStringLiteral("# File Update Result\r\n\r\nUnexpected error: File \"") +
                 DisplayName +
                 QStringLiteral("\" could not be updated and opened in the editor.\r\nSuggest to "
                                "user to open the file manually.\r\n");
        r.Summary = QStringLiteral("File could not be opened: ") + DisplayName;
        return r;
    }
    const QString ext = QFileInfo(FullPath).suffix().toLower();
    TChildForm* created = NewDocument(QStringLiteral("*.") + ext, NewText, true);
    if (created && ChildFormManager->ActiveChild() == created) {
        created->Editor()->Lines().SetFinalLineBreak(EndsWithLineBreak(NewText));
        QDir().mkpath(QFileInfo(FullPath).absolutePath());
        if (!created->SaveFile(FullPath, false)) {
            r.Text = QStringLiteral("# File Creation Error\r\n\r\nFailed to save the new file \"") +
                     DisplayName + QStringLiteral("\".\r\n");
            r.Summary = QStringLiteral("File creation failed: ") + DisplayName;
            r.IsError = true;
            return r;
        }
        r.Text = WrittenResultText(
            QStringLiteral("File Creation Result"), DisplayName,
            UserModified
                ? QStringLiteral("has been created and opened in the editor.\r\n") +
                      UserEditsKept(QStringLiteral("content"), QStringLiteral("preview"))
                : QStringLiteral("has been created, saved, and opened in the editor.\r\n"));
        r.Summary = QStringLiteral("File created successfully: <file_link>") + DisplayName +
                    QStringLiteral("</file_link>");
        return r;
    }
    r.Text = QStringLiteral("# File Creation Error\r\n\r\nFailed to create document for file \"") +
             DisplayName + QStringLiteral("\".\r\n");
    r.Summary = QStringLiteral("File creation failed: ") + DisplayName;
    return r;
}

TToolWriteResult WriteEntireFile(const QString& FileName, const QString& Content) {
    TToolWriteResult r;
    const TToolFile file = ResolveToolFile(FileName);
    if (!file.Exists && !IsAbsolutePath(file.FullPath)) {
        r.Text = QStringLiteral("Error: No project is open and no file is currently active. Open "
                                "a project or file first.");
        r.Summary = QStringLiteral("AI functionality expects a file to work with, but there are no "
                                   "open files.");
        r.IsError = true;
        return r;
    }
    if (!file.Refusal.isEmpty()) {
        r.Text = QStringLiteral("Error: ") + file.Refusal;
        r.Summary = QStringLiteral("File write refused: ") + file.DisplayName;
        r.IsError = true;
        return r;
    }
    const bool isNew = !file.Exists;
    QString current;
    if (!isNew) {
        // The open document wins over the disk, so the review compares with what the user sees,
        // unsaved edits included.
        if (TChildForm* open = FindDocumentByFileName(file.FullPath))
            current = DocumentText(open);
        else
            current = ReadTextFile(file.FullPath).Text;
    }
    // Stands when no review is asked: outcome 0 with the content unchanged leads straight to the
    // write.
    TChangeReview review{0, Content, {}};
    if (AppSettings.AIToolsWritePermission != 2 && OnReviewFileChange)
        review = OnReviewFileChange(file.DisplayName, current, Content, isNew);
    const QString& finalText = review.FinalText;
    const QString& message = review.Message;
    // Outcome 1 is a cancel without a reason and 2 a denial with an optional message; both return
    // before the file is changed, and other values go on to the write.
    if (review.Outcome == 1) {
        r.Text = QStringLiteral("# File Update Cancelled\r\n\r\nUser cancelled the file write "
                                "operation for \"") +
                 file.DisplayName +
                 QStringLiteral("\" without providing a reason. Please explain what you were "
                                "trying to accomplish with this file modification, then either "
                                "continue with other parts of the task if possible, or ask the "
                                "user for specific guidance about how to proceed.\r\n");
        r.Summary = QStringLiteral("File write cancelled");
        return r;
    }
    if (review.Outcome == 2) {
        r.Text = QStringLiteral("# File Update Denied\r\n\r\nUser denied the file write operation "
                                "for \"") +
                 file.DisplayName + QStringLiteral("\".\r\n");
        if (!message.isEmpty())
            r.Text += QStringLiteral("User message: ") + message + CrLf;
        r.Summary = message.isEmpty() ? QStringLiteral("File write rejected")
                                      : QStringLiteral("File write rejected: ") + message;
        return r;
    }
    // The user may have edited the proposal during the review; the answer then tells the model to
    // leave those edits alone.
    const bool userModified = !TextsEqualIgnoringTrailingSpaces(Content, finalText);
    return ApplyTextToEditorFile(finalText, {}, -1, -1, userModified, file.FullPath,
                                 file.DisplayName);
}
