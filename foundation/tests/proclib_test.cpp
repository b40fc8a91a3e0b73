/*
 * Checks the path, file-name, link, mask and display helpers of foundation/proclib.h against fixed
 * expectations. Most tests hold a table of inputs and expected results and loop over it, printing
 * the input with a failure so that the failing row can be found. The folder tests instead build
 * real temporary directories and look at what the helpers find or create there. Tests don't build
 * on each other's results; the state that outlives a call is the environment variable overridden
 * for the temp folder and a comparison counter, which is read as a difference.
 */
#include "foundation/proclib.h"
#include "foundation/tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Creates an empty file, or empties an existing one; the QFile destructor closes it. A failed
// ASSERT returns only from this helper, so the calling test carries on and its later checks fail
// too.
void Touch(const QString& Path) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Path.toStdString();
}

} // namespace

TEST(FileNames, ValidityAndSanitizing) {
    struct Case {
        QString Name;
        bool Valid;
        QString Sanitized;
    };
    // Each of the nine reserved characters becomes exactly one underscore, so the sanitized name
    // keeps its length. Spaces, brackets and non-ASCII letters are left as they are.
    const Case cases[] = {
        {u""_s, false, u""_s},
        {u"index.php"_s, true, u"index.php"_s},
        {u"a b (1).txt"_s, true, u"a b (1).txt"_s},
        {u"a/b\\c:d*e?f\"g<h>i|j"_s, false, u"a_b_c_d_e_f_g_h_i_j"_s},
        {u"ü€.md"_s, true, u"ü€.md"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFileName(c.Name), c.Valid) << c.Name.toStdString();
        EXPECT_EQ(SanitizeFileName(c.Name), c.Sanitized);
        // Sanitizing must give a valid name for all rows but the empty one: an empty name stays
        // empty, and that is invalid.
        EXPECT_TRUE(c.Name.isEmpty() || IsValidFileName(SanitizeFileName(c.Name)));
    }
}

TEST(FileNames, FormatFileSize) {
    // The unit is chosen from the exact byte count before rounding, so 1048575 is still in kb
    // although 1023.999 prints as 1024.00. There is no unit above mb: 5 * 2^30 bytes are 5 * 1024
    // = 5120 mb. The qint64 cast makes the shift itself 64-bit, as 5 << 30 does not fit an int.
    const std::pair<qint64, QString> cases[] = {
        {0, u"0 bytes"_s},
        {1023, u"1023 bytes"_s},
        {1024, u"1.00 kb"_s},
        {1536, u"1.50 kb"_s},
        {1048575, u"1024.00 kb"_s},
        {1048576, u"1.00 mb"_s},
        {10485760, u"10.00 mb"_s},
        // Sizes past 2 GiB must not wrap round.
        {qint64(5) << 30, u"5120.00 mb"_s},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FormatFileSize(size), text) << size;
}

TEST(FileNames, SlashesAndNormalizing) {
    EXPECT_EQ(BackslashToSlash(u"a\\b/c\\"_s), u"a/b/c/"_s);
    EXPECT_EQ(SlashToBackslash(u"a\\b/c/"_s), u"a\\b\\c\\"_s);
    // One call takes off one slash, so a doubled slash leaves one behind.
    EXPECT_EQ(ExcludeTrailingSlash(u"/a/b//"_s), u"/a/b/"_s);
    EXPECT_EQ(ExcludeTrailingSlash(u"/a"_s), u"/a"_s);
    // An empty folder turns into the root here, so a caller that means "no folder" has to test for
    // that first.
    EXPECT_EQ(IncludeTrailingSlash(u""_s), u"/"_s);
    EXPECT_EQ(IncludeTrailingSlash(u"/a/"_s), u"/a/"_s);
    EXPECT_EQ(IncludeTrailingSlash(u"/a"_s), u"/a/"_s);

    // Outer spaces go in both kinds of path, but only rooted ones have their dots and doubled
    // slashes resolved: "www/.." cancels out and "./" vanishes, which leaves /srv/lib/x.php. A
    // trailing slash survives.
    const std::pair<QString, QString> normalized[] = {
        {u"  /srv/www/../lib/./x.php  "_s, u"/srv/lib/x.php"_s},
        {u"/srv//www/"_s, u"/srv/www/"_s},
        {u"/"_s, u"/"_s},
        // Without a root there is nothing to expand against.
        {u" docs/../a.txt "_s, u"docs/../a.txt"_s},
        {u"name\\with\\backslashes"_s, u"name\\with\\backslashes"_s},
    };
    for (const auto& [in, out] : normalized)
        EXPECT_EQ(NormalizeLocalPath(in), out) << in.toStdString();
}

TEST(FileNames, SplitCommandLine) {
    struct Case {
        QString Line;
        QString Program;
        // With no arguments on the line, Params is left untouched rather than cleared, so a caller
        // must set it beforehand.
        QString Params; // starts as "unchanged"
    };
    // Program keeps its quotes and Params keeps the blanks before the first argument, so joining
    // the two gives back the trimmed line. For "  meld  a b  " the outer blanks go first, then the
    // split after "meld" leaves "  a b" with both inner blanks.
    const Case cases[] = {
        {u"\"/opt/My Tools/diff\" \"a b\" c"_s, u"\"/opt/My Tools/diff\""_s, u" \"a b\" c"_s},
        {u"C:\\Tools\\Diff.EXE %file1 %file2"_s, u"C:\\Tools\\Diff.EXE"_s, u" %file1 %file2"_s},
        {u"run.bat x"_s, u"run.bat"_s, u" x"_s},
        {u"  meld  a b  "_s, u"meld"_s, u"  a b"_s},
        {u"meld"_s, u"meld"_s, u"unchanged"_s},
        {u"\"/opt/x y\""_s, u"\"/opt/x y\""_s, u"unchanged"_s},
        {u"\" odd\" arg"_s, u"\" odd\""_s, u" arg"_s},
    };
    for (const Case& c : cases) {
        // Both are set afresh for each row; otherwise the result of one row could pass for the
        // untouched value of the next.
        QString program = u"old"_s;
        QString params = u"unchanged"_s;
        SplitCommandLine(c.Line, program, params);
        EXPECT_EQ(program, c.Program) << c.Line.toStdString();
        EXPECT_EQ(params, c.Params) << c.Line.toStdString();
    }
}

TEST(FileNames, SamePathAndRemoveBasePath) {
    struct Same {
        QString A, B;
        bool Equal;
    };
    // One trailing separator is ignored, be it a slash or the backslash of a remote folder.
    // "/p/site//" loses one slash and still differs from "/p/site". Letter case counts.
    const Same same[] = {
        {u"/p/site"_s, u"/p/site/"_s, true},
        {u"/p/site/"_s, u"/p/site/"_s, true},
        {u"/p/Site"_s, u"/p/site"_s, false},
        {u"/p/site//"_s, u"/p/site"_s, false},
        {u"FTP::host\\www\\"_s, u"FTP::host\\www"_s, true},
    };
    for (const Same& c : same)
        EXPECT_EQ(SamePath(c.A, c.B), c.Equal) << c.A.toStdString() << " " << c.B.toStdString();

    struct Base {
        QString Base, Path, Result;
    };
    // The base is removed only where it ends at a separator, so "/p" is not cut from "/pq/a.php".
    // A path that is not below the base comes back unchanged, and so does any path here when the
    // base is empty; the base itself gives an empty result.
    const Base bases[] = {
        {u"/p"_s, u"/p/"_s, u""_s},
        {u"/p/"_s, u"/p"_s, u""_s},
        {u"/p"_s, u"/p/src/A.php"_s, u"src/A.php"_s},
        {u"/p/"_s, u"/p/src/A.php"_s, u"src/A.php"_s},
        {u"/p"_s, u"/P/src/a.php"_s, u"/P/src/a.php"_s},
        {u"/p"_s, u"/pq/a.php"_s, u"/pq/a.php"_s},
        {u""_s, u"/x/a.php"_s, u"/x/a.php"_s},
        {u"FTP::host\\www"_s, u"FTP::host\\www\\inc|a.php"_s, u"inc|a.php"_s},
    };
    for (const Base& c : bases)
        EXPECT_EQ(RemoveBasePath(c.Base, c.Path), c.Result) << c.Path.toStdString();
}

TEST(RemoteNames, PartsAndDisplay) {
    struct Case {
        QString Path;
        bool Remote;
        QString FileName;
        QString Display;
    };
    // In a remote path the first "|" parts folder from file, so "a|b|c.php" names the file
    // "b|c.php". Without a file name, the display text falls back to the whole path. The prefix
    // counts in either letter case but only at the very start; in local paths "|" and the
    // backslash are ordinary name characters.
    const Case cases[] = {
        {u"FTP::site\\www\\docs|index.php"_s, true, u"index.php"_s, u"FTP::index.php"_s},
        {u"ftp::site\\www"_s, true, u""_s, u"ftp::site\\www"_s},
        {u"FTP::site\\www|"_s, true, u""_s, u"FTP::site\\www|"_s},
        {u"FTP::s\\a|b|c.php"_s, true, u"b|c.php"_s, u"FTP::b|c.php"_s},
        {u"/home/u/FTP::x"_s, false, u"FTP::x"_s, u"FTP::x"_s},
        {u"/srv/a|b.php"_s, false, u"a|b.php"_s, u"a|b.php"_s},
        {u"/srv/x\\y.php"_s, false, u"x\\y.php"_s, u"x\\y.php"_s},
        {u"plain.txt"_s, false, u"plain.txt"_s, u"plain.txt"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFtpPath(c.Path), c.Remote) << c.Path.toStdString();
        EXPECT_EQ(ExtractFileNameEx(c.Path), c.FileName) << c.Path.toStdString();
        EXPECT_EQ(DisplayFileName(c.Path), c.Display) << c.Path.toStdString();
    }
}

TEST(Links, ResolveLinkPath) {
    const QString doc = u"/srv/site/pages/a.html"_s;
    // Links with a scheme pass through unchanged. Others are joined to /srv/site/pages/ and then
    // resolved, with backslashes read as slashes: "../img/Logo.PNG" drops "pages" and ends in
    // /srv/site/img/.
    const std::pair<QString, QString> cases[] = {
        {u"http://cdn.example/x.css"_s, u"http://cdn.example/x.css"_s},
        {u"mailto:someone@example.org"_s, u"mailto:someone@example.org"_s},
        // A leading "/" counts from the document's folder, not from the root.
        {u"/css/Main.css"_s, u"/srv/site/pages/css/Main.css"_s},
        // Letter case is kept: Logo.PNG and logo.png are different files here.
        {u"../img/Logo.PNG"_s, u"/srv/site/img/Logo.PNG"_s},
        {u"img\\b.png"_s, u"/srv/site/pages/img/b.png"_s},
        {u"./x/../y.js"_s, u"/srv/site/pages/y.js"_s},
    };
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(ResolveLinkPath(doc, link), expected) << link.toStdString();

    // Without a folder (untitled or remote documents) nothing local can be named.
    EXPECT_EQ(ResolveLinkPath(u"Untitled1"_s, u"x.css"_s), QString());
    // QString compares null and empty as equal, so this asks for an empty result, not for a null
    // one.
    EXPECT_EQ(ResolveLinkPath(u"FTP::site\\www|a.html"_s, u"x.css"_s), QString());
}

TEST(Links, ResolveLinkPathEx) {
    struct Case {
        QString Doc, Link, Result;
    };
    // For a remote document the folder part of the link is added to the remote folder with a
    // slash, and the "|" moves to just before the new file name: "www" and "inc/db.php" give
    // "www/inc|db.php". A remote document without "|" is itself taken as the folder. Local rows
    // follow the same rules as ResolveLinkPath.
    const Case cases[] = {
        {u"FTP::site\\www|a.php"_s, u"inc/db.php"_s, u"FTP::site\\www/inc|db.php"_s},
        {u"FTP::site\\www|a.php"_s, u"db.php"_s, u"FTP::site\\www|db.php"_s},
        {u"FTP::site\\www"_s, u"db.php"_s, u"FTP::site\\www|db.php"_s},
        {u"/srv/p/a.php"_s, u"../lib/X.php"_s, u"/srv/lib/X.php"_s},
        {u"/srv/p/a.php"_s, u"/abs/y.php"_s, u"/srv/p/abs/y.php"_s},
        {u"/srv/p/a.php"_s, u"sub\\z.php"_s, u"/srv/p/sub/z.php"_s},
        {u""_s, u"a.php"_s, u""_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveLinkPathEx(c.Doc, c.Link), c.Result) << c.Link.toStdString();
        if (IsFtpPath(c.Doc)) {
            EXPECT_FALSE(IsLocalFileExisting(ResolveLinkPathEx(c.Doc, c.Link)));
        }
    }
}

TEST(Links, RelativeUrlPath) {
    EXPECT_EQ(RelativeUrlPath(u"/srv/site/pages/a.html"_s, u"/srv/site/img/b.png"_s),
              u"../img/b.png"_s);
    // The space is not percent-encoded; a caller that needs an escaped URL must do that itself.
    EXPECT_EQ(RelativeUrlPath(u"/srv/a.html"_s, u"/srv/a/b c.css"_s), u"a/b c.css"_s);
    // A document without a folder gives nothing to count from, so the target comes back as it was.
    EXPECT_EQ(RelativeUrlPath(u"x.html"_s, u"/abs/t.css"_s), u"/abs/t.css"_s);
}

TEST(Masks, MatchesMaskList) {
    struct Case {
        QString Name;
        QString Masks;
        // Decides whether "*.*" also matches a name without a dot, such as README. It does not
        // make an empty mask list match.
        bool AllowAll;
        bool Matches;
    };
    // Only the part after the last slash is compared, so the folder "dir.php" does not satisfy
    // "*.php". Some rows force a star to try again: in "mississippi" the mask "*sip*" meets "sis"
    // first and must move on to "sip". Brackets are literal, empty list entries are skipped, and
    // case folding works letter by letter, so "ß" does not equal "SS".
    const Case cases[] = {
        {u"index.PHP"_s, u"*.php"_s, false, true},
        {u"/p/dir.php/index.css"_s, u"*.php"_s, false, false},
        {u"/p/dir/index.php"_s, u"*.css;*.php"_s, false, true},
        {u"README"_s, u"*.*"_s, false, false},
        {u"README"_s, u"*.*"_s, true, true},
        {u"a.txt"_s, u"?.txt"_s, false, true},
        {u"ab.txt"_s, u"?.txt"_s, false, false},
        {u"aaab"_s, u"*ab"_s, false, true},
        {u"mississippi"_s, u"*sip*"_s, false, true},
        {u"abd"_s, u"a*c"_s, false, false},
        {u"[x].txt"_s, u"[x].txt"_s, false, true},
        {u"file.php"_s, u""_s, true, false},
        {u"file.php"_s, u";;*.php;"_s, false, true},
        {u"a.min.js"_s, u"*.js"_s, false, true},
        {u".htaccess"_s, u"*"_s, false, true},
        {u"Straße.md"_s, u"STRASSE.md"_s, false, false},
        {u"ÄPFEL.TXT"_s, u"äpfel.*"_s, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesMaskList(c.Name, c.Masks, c.AllowAll), c.Matches)
            << c.Name.toStdString() << " / " << c.Masks.toStdString();
    }
    EXPECT_TRUE(MatchesMask(u"Image.JPG"_s, u"*.jpg"_s));
    EXPECT_FALSE(MatchesMask(u"Image.JPG"_s, u"*.jp"_s));
}

TEST(Masks, ExclusionPatterns) {
    const QString base = u"/p"_s;
    struct Case {
        QString Path;
        QStringList Patterns;
        bool Inside;
    };
    // A pattern with a folder is anchored at the base and covers everything below that folder,
    // names without a dot included. A pattern without one tests the file name at any depth. Paths
    // outside the base don't match, even where the mask would fit.
    const Case cases[] = {
        {u"/p/cache/x.tmp"_s, {u"cache\\*.*"_s}, true},
        {u"/p/cache/sub/x"_s, {u"cache/*.*"_s}, true},
        // Folders compare with their letter case, masks without.
        {u"/p/Cache/x.tmp"_s, {u"cache/*.*"_s}, false},
        {u"/p/src/a.LOG"_s, {u"*.log"_s}, true},
        {u"/p/src/a.php"_s, {u"*.log"_s, u"vendor\\*.*"_s}, false},
        {u"/p/vendor/lib/a.php"_s, {u"*.log"_s, u"vendor\\*.*"_s}, true},
        {u"/q/a.log"_s, {u"*.log"_s}, false},
        {u"/p/a.log"_s, {}, false},
        {u"/p/a.log"_s, {u""_s}, false},
        {u"/p/cachex/a.php"_s, {u"cache/*.*"_s}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInFolders(c.Path, c.Patterns, base), c.Inside) << c.Path.toStdString();
    // An empty base lifts the restriction to one folder tree.
    EXPECT_TRUE(IsInFolders(u"/anywhere/a.log"_s, {u"*.log"_s}, QString()));

    const QStringList folders = {u"cache\\*.*"_s, u"*.log"_s, u"node_modules/*.*"_s};
    const std::pair<QString, bool> hidden[] = {
        {u"/p/cache"_s, true},      {u"/p/cachex"_s, false},       {u"/p/src/cache"_s, true},
        {u"/p/src"_s, false},       {u"/p/node_modules/"_s, true}, {u"/q/cache"_s, false},
        {u"/p/debug.log"_s, false},
    };
    for (const auto& [path, isHidden] : hidden)
        EXPECT_EQ(IsInFolderMasks(path, folders, u"/p/"_s), isHidden) << path.toStdString();

    QStringList files = {u"/p/a.php"_s, u"/p/cache/c.php"_s, u"/p/x.log"_s, u"/p/src/b.php"_s,
                         u"/p/src/cache/d"_s};
    RemoveExcludedPaths(files, folders, base);
    // The list is edited in place and keeps its order. /p/src/cache/d stays because removal
    // anchors "cache" at the base, although IsInFolderMasks hides that same folder.
    EXPECT_EQ(files, (QStringList{u"/p/a.php"_s, u"/p/src/b.php"_s, u"/p/src/cache/d"_s}));
}

TEST(Display, ShortenPathText) {
    // Twenty characters still fit. For the long namespace, "...\Namespace\ClassName" would be 23
    // characters, so that level goes too. Text without a delimiter stays whole however long it is.
    // "|" separates alternatives, shown with "/", and repeated ones merge. The last row cuts two
    // parts of 16 characters each, so the limit is not applied to each part alone.
    const std::pair<QString, QString> cases[] = {
        {u"short"_s, u"short"_s},
        {u"exactly-twenty-chars"_s, u"exactly-twenty-chars"_s},
        {u"averyveryverylongclassnamewithoutdelimiters"_s,
         u"averyveryverylongclassnamewithoutdelimiters"_s},
        // Leading namespaces give way until the part fits; the result is list-escaped.
        {u"\\Very\\Long\\Namespace\\ClassName"_s, u"...\\\\ClassName"_s},
        {u"\\App\\Model"_s, u"\\\\App\\\\Model"_s},
        {u"array|string"_s, u"array/string"_s},
        {u"/a/b"_s, u"/a/b"_s},
        {u"x|x"_s, u"x"_s},
        {u"\\App\\Models\\User|\\App\\Models\\Team"_s, u"...\\\\User/...\\\\Team"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ShortenPathText(in), out) << in.toStdString();
}

TEST(Display, BuildFolderTreeText) {
    const QStringList paths = {u"/p/b.php"_s,     u"/p/src/z.php"_s, u"/p/src/lib/y.php"_s,
                               u"/p/src/a.php"_s, u"/p/A.txt"_s,     u"/p/src/lib/deep/w.js"_s,
                               u"/p/zz/q.css"_s};
    // Within a folder, files come before sub-folders, each level indents by four spaces, and every
    // line, the last included, ends in CR LF. w.js lies three folders deep and so gets 12 spaces.
    const QString expected = u"A.txt\r\n"
                             "b.php\r\n"
                             "src\r\n"
                             "    a.php\r\n"
                             "    z.php\r\n"
                             "    lib\r\n"
                             "        y.php\r\n"
                             "        deep\r\n"
                             "            w.js\r\n"
                             "zz\r\n"
                             "    q.css\r\n"_s;
    EXPECT_EQ(BuildFolderTreeText(paths, u"/p"_s), expected);
    EXPECT_EQ(BuildFolderTreeText({}, u"/p"_s), QString());

    struct Case {
        QStringList Paths;
        QString Tree; // "|" for each line break
    };
    const Case cases[] = {
        // Folders whose names differ only in letter case are two folders, each shown whole.
        {{u"A/x"_s, u"a/y"_s, u"A/z"_s, u"a/A/w"_s}, u"A|    x|    z|a|    y|    A|        w|"_s},
        // Otherwise the order of the whole paths: "a-b/x" before "a/x", "a.b" before "a/".
        {{u"a/x"_s, u"a-b/x"_s, u"a.b"_s, u"a/b/c/d"_s, u"a/y"_s},
         u"a.b|a-b|    x|a|    x|    y|    b|        c|            d|"_s},
        // A file and a folder of the same name.
        {{u"src/x"_s, u"src"_s}, u"src|src|    x|"_s},
    };
    for (const Case& c : cases) {
        // A copy is needed because replace() changes the string it is called on, and the row is
        // const.
        QString tree = c.Tree;
        EXPECT_EQ(BuildFolderTreeText(c.Paths, QString()), tree.replace(u"|"_s, u"\r\n"_s))
            << c.Paths.join(u' ').toStdString();
    }

    // A folder's many files after the contents of a large sub-folder: each file used to be
    // moved past the whole sub-folder, 40,000 paths took seconds.
    QStringList many;
    // "cache" sorts before "data", so in path order all 20,000 files of the sub-folder precede
    // those of the parent, while the output needs the parent's files first.
    for (int i = 0; i < 20000; ++i) {
        many << u"/p/a/cache/f%1"_s.arg(i);
        many << u"/p/a/data%1"_s.arg(i);
    }
    // The counter keeps running across calls, so only the difference belongs to this one. Counting
    // comparisons instead of time keeps the result independent of the machine. log2 of 40,000 is
    // about 15.3, rounded up to 16, which makes the limit 4 * 40,000 * 16 = 2,560,000.
    const qint64 before = FolderTreeComparisons();
    const QString tree = BuildFolderTreeText(many, u"/p"_s);
    // A sort's n log2 n, a few times over (about 600,000 here), not a pass per path.
    EXPECT_LE(FolderTreeComparisons() - before, 4LL * many.size() * 16);
    EXPECT_TRUE(tree.startsWith(u"a\r\n    data0\r\n    data1\r\n"_s));
    // Names sort as text, so data9999 comes after data19999 and is the last file before the
    // sub-folder.
    EXPECT_TRUE(tree.contains(u"    data9999\r\n    cache\r\n        f0\r\n"_s));
}

TEST(Folders, ListFileNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + u'/';
    for (const char* name : {"a.dat", "b.DAT", "c.txt", ".hidden.dat", "x.tar.dat"})
        Touch(root + QString::fromLatin1(name));
    ASSERT_TRUE(QDir(root).mkdir(u"sub.dat"_s));

    // The stale entry shows that the list is replaced, not appended to.
    QStringList names = {u"stale"_s};
    ListFileNames(names, root, u"*.dat"_s);
    names.sort();
    // The mask ignores letter case, hidden files and folders are listed too, and only the last
    // extension is cut off: "x.tar.dat" becomes "x.tar". The sort above makes the comparison
    // independent of directory order.
    EXPECT_EQ(names, (QStringList{u".hidden"_s, u"a"_s, u"b"_s, u"sub"_s, u"x.tar"_s}));

    // A missing folder must also clear the list, or the names from the previous call would remain.
    ListFileNames(names, root + u"missing/"_s, u"*"_s);
    EXPECT_TRUE(names.isEmpty());
}

TEST(Folders, IsLocalFileExisting) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + u"/a.php"_s;
    Touch(file);
    EXPECT_TRUE(IsLocalFileExisting(file));
    EXPECT_FALSE(IsLocalFileExisting(dir.path()));
    EXPECT_FALSE(IsLocalFileExisting(dir.path() + u"/missing.php"_s));
    // On Linux a doubled leading slash still leads to the same existing file, so the refusal
    // depends on the form of the path and not on the disk.
    EXPECT_FALSE(IsLocalFileExisting(u"/"_s + file));
    EXPECT_FALSE(IsLocalFileExisting(QString()));
    EXPECT_FALSE(IsLocalFileExisting(u"FTP::site\\www|a.php"_s));
}

TEST(Folders, ExeDir) {
    const QString dir = GetExeDir();
    // Callers append a file name directly, as the next check does, so the trailing slash is part
    // of the contract.
    ASSERT_TRUE(dir.endsWith(u'/'));
    EXPECT_TRUE(QFileInfo(dir + u"foundation_tests"_s).isExecutable()) << dir.toStdString();
}

TEST(Folders, TempFolderIsPrivate) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Looks at the folder that holds the file, not at the file, which need not exist. An empty
    // path fails at lstat. A failed ASSERT leaves only the lambda.
    const auto checkPrivate = [](const QString& file) {
        const QString folder = file.left(file.lastIndexOf(u'/'));
        struct stat st;
        // lstat reports a symbolic link as a link, so one standing in for the folder fails the
        // S_ISDIR check; stat would follow it.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 07777 takes in the setuid, setgid and sticky bits, so the mode must be 0700
        // exactly.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    };

    {
        // Every block sets its own value before calling TempPathFile and expects a matching
        // folder, so the helper must not remember the folder from an earlier call.
        TEnvOverride env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString file = TempPathFile(u"tidy.cfg.tmp"_s);
        EXPECT_EQ(file, runtime.path() + u"/corvel-php/tidy.cfg.tmp"_s);
        checkPrivate(file);
        // A name is one entry of the folder, never a way out of it.
        for (const QString& name : {u"../x"_s, u"../../etc/passwd"_s, u"sub/x"_s, u"/tmp/x"_s,
                                    u".."_s, u"."_s, QString(), u"x/.."_s})
            EXPECT_EQ(TempPathFile(name), QString()) << name.toStdString();
        // Two leading dots alone are no reason to refuse a name; "..x" is an ordinary entry.
        EXPECT_EQ(TempPathFile(u"..x"_s), runtime.path() + u"/corvel-php/..x"_s);
    }
    {
        // A folder left readable by others is closed again.
        QTemporaryDir other;
        // The mode that mkdir gives depends on the umask, so chmod sets 0755 outright. The helper
        // then has to bring the existing folder down to 0700.
        ASSERT_TRUE(QDir(other.path()).mkdir(u"corvel-php"_s));
        ::chmod(QFile::encodeName(other.path() + u"/corvel-php"_s).constData(), 0755);
        TEnvOverride env("XDG_RUNTIME_DIR", QFile::encodeName(other.path()));
        checkPrivate(TempPathFile(u"x"_s));
    }
    {
        // A link planted in our place is not followed.
        QTemporaryDir other;
        QTemporaryDir target;
        // The link leads to a directory that QTemporaryDir made for this same user with mode 0700,
        // so owner and mode seen through the link would look right. Only noticing the link itself
        // tells them apart.
        ASSERT_TRUE(QFile::link(target.path(), other.path() + u"/corvel-php"_s));
        TEnvOverride env("XDG_RUNTIME_DIR", QFile::encodeName(other.path()));
        const QString file = TempPathFile(u"x"_s);
        EXPECT_FALSE(file.startsWith(other.path())) << file.toStdString();
        EXPECT_FALSE(file.startsWith(target.path())) << file.toStdString();
        // Refusing the link must not end in an empty path: the helper has to move to another
        // folder that meets the same conditions.
        checkPrivate(file);
    }
    {
        TEnvOverride env("XDG_RUNTIME_DIR", QByteArray());
        const QString file = TempPathFile(u"x"_s);
        // The user id keeps the folders of different users apart in the shared /tmp. Only the
        // start is compared, so the folder name may go on after the id.
        EXPECT_TRUE(file.startsWith(u"/tmp/corvel-php-"_s + QString::number(::getuid())))
            << file.toStdString();
        checkPrivate(file);
    }
}
