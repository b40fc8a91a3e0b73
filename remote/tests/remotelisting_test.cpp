/*
 * Checks the parsers that turn directory listings from a server into TRemoteFileItem entries: Unix
 * "ls -l" lines, DOS-style lines and machine listings made of facts. Tables of lines with expected
 * fields go through the single-line parsers and ExpectItem, while whole replies go through
 * ParseListing and ParseMlsdListing, which also have to drop lines that are no entry. Two further
 * tests need no table: one compares the parsed output of the local "ls" with what QFileInfo says
 * about the same files, the other holds random lines against a few rules. The tables and the
 * random lines use a fixed date, because Unix listings leave out the year of recent files; the
 * real "ls" needs the current date.
 */
#include "remote/remotelisting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The year is chosen relative to this date, so expected values depend on it: "Dec 24" becomes
// 2023, "Mar 11" stays in 2024 as one day ahead, and "Feb 29" is valid because 2024 is a leap
// year.
const QDate Today(2024, 3, 10);

// Plain C strings keep the tables short. A field with no value must be "" and never null, since
// ExpectItem compares these pointers with std::string.
struct TExpected {
    const char* Name;
    TRemoteItemType Type;
    bool IsLink;
    qint64 Size;
    const char* Attrib;
    const char* Owner;
    const char* Group;
    const char* LinkTarget;
    // An empty string expects an invalid date, which QDateTime formats as an empty text.
    const char* When; // "yyyy-MM-dd HH:mm"
};

// Uses EXPECT rather than ASSERT, so one bad line reports all its wrong fields at once. Where is
// the listing line itself and identifies the table row. The date is compared as text to the
// minute, so seconds and the time zone go unchecked here.
void ExpectItem(const TRemoteFileItem& Item, const TExpected& Want, const std::string& Where) {
    EXPECT_EQ(Item.Name.toStdString(), Want.Name) << Where;
    EXPECT_EQ(Item.ItemType, Want.Type) << Where;
    EXPECT_EQ(Item.IsLink, Want.IsLink) << Where;
    EXPECT_EQ(Item.Size, Want.Size) << Where;
    EXPECT_EQ(Item.ItemAttrib.toStdString(), Want.Attrib) << Where;
    EXPECT_EQ(Item.OwnerName.toStdString(), Want.Owner) << Where;
    EXPECT_EQ(Item.GroupName.toStdString(), Want.Group) << Where;
    EXPECT_EQ(Item.LinkTarget.toStdString(), Want.LinkTarget) << Where;
    EXPECT_EQ(Item.ModifiedDate.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString(),
              Want.When)
        << Where;
}

} // namespace

TEST(RemoteListing, UnixLines) {
    struct Row {
        const char* Line;
        TExpected Want;
    };
    // Columns are padded unevenly on purpose, but only one blank separates the time from the name:
    // with two blanks after "12:30", the second belongs to the name. The size of big.iso does not
    // fit in 32 bits. The full-iso row keeps 17:45 as written, so the "+0100" does not shift the
    // expected clock time.
    const Row rows[] = {
        {"drwxr-xr-x    2 web      users        4096 Mar  1 12:30 public html",
         {"public html", ritDirectory, false, 4096, "drwxr-xr-x", "web", "users", "",
          "2024-03-01 12:30"}},
        // Without a group, as "ls -lG" and some servers list.
        {"-rw-r--r--  1 web  1234 Mar  1 12:30 a.php",
         {"a.php", ritFile, false, 1234, "-rw-r--r--", "web", "", "", "2024-03-01 12:30"}},
        // Numeric owners, and a date that would lie in the future: last year.
        {"-rw-r--r--    1 1000     1000           12 Dec 24 23:59 x.txt",
         {"x.txt", ritFile, false, 12, "-rw-r--r--", "1000", "1000", "", "2023-12-24 23:59"}},
        // A year instead of a time.
        {"-rw-------    1 web      users   9876543210 Jan  5  2019 big.iso",
         {"big.iso", ritFile, false, 9876543210LL, "-rw-------", "web", "users", "",
          "2019-01-05 00:00"}},
        // A link: the name stops at the arrow; the target is kept.
        {"lrwxrwxrwx    1 web      users          11 Mar  9 08:00 current -> releases/7",
         {"current", ritLink, true, 11, "lrwxrwxrwx", "web", "users", "releases/7",
          "2024-03-09 08:00"}},
        {"lrwxrwxrwx 1 web users 2 Mar  9 08:00 up -> ..",
         {"up", ritLink, true, 2, "lrwxrwxrwx", "web", "users", "..", "2024-03-09 08:00"}},
        // Blanks inside, before and after a name, and a name that looks like a date.
        {"-rw-r--r-- 1 web users 3 Mar  1 12:30  leading and trailing ",
         {" leading and trailing ", ritFile, false, 3, "-rw-r--r--", "web", "users", "",
          "2024-03-01 12:30"}},
        {"-rw-r--r-- 1 web users 3 Mar  1 12:30 Jan  1 12:00 notes",
         {"Jan  1 12:00 notes", ritFile, false, 3, "-rw-r--r--", "web", "users", "",
          "2024-03-01 12:30"}},
        // An arrow in the name of a plain file is part of the name.
        {"-rw-r--r-- 1 web users 3 Mar  1 12:30 a -> b",
         {"a -> b", ritFile, false, 3, "-rw-r--r--", "web", "users", "", "2024-03-01 12:30"}},
        // Access-list mark, set-id bits, sticky folder.
        {"-rwsr-x---+ 1 root wheel 100 Feb 29 10:00 tool",
         {"tool", ritFile, false, 100, "-rwsr-x---", "root", "wheel", "", "2024-02-29 10:00"}},
        {"drwxrwxrwt 12 root root 4096 Mar 10 09:00 tmp",
         {"tmp", ritDirectory, false, 4096, "drwxrwxrwt", "root", "root", "", "2024-03-10 09:00"}},
        // A device: "major, minor" where the size would be; never entered.
        {"crw-rw-rw- 1 root root 1, 3 Mar  1 12:30 null",
         {"null", ritFile, false, 0, "rw-rw-rw-", "root", "root", "", "2024-03-01 12:30"}},
        // ISO times ("ls -l --time-style=long-iso" and "full-iso").
        {"-rw-r--r-- 1 web users 5 2023-11-02 17:45 iso.txt",
         {"iso.txt", ritFile, false, 5, "-rw-r--r--", "web", "users", "", "2023-11-02 17:45"}},
        {"-rw-r--r-- 1 web users 5 2023-11-02 17:45:12.123456789 +0100 full.txt",
         {"full.txt", ritFile, false, 5, "-rw-r--r--", "web", "users", "", "2023-11-02 17:45"}},
        // A name no folder may hold comes through as sent, for the walk's check to refuse.
        {"-rw-r--r-- 1 web users 3 Mar  1 12:30 ../../.bashrc",
         {"../../.bashrc", ritFile, false, 3, "-rw-r--r--", "web", "users", "",
          "2024-03-01 12:30"}},
        // The day after today still counts as this year (clocks differ a little).
        {"-rw-r--r-- 1 web users 3 Mar 11 00:10 skew",
         {"skew", ritFile, false, 3, "-rw-r--r--", "web", "users", "", "2024-03-11 00:10"}},
        // UTF-8 names.
        {"-rw-r--r-- 1 web users 7 Mar  1 12:30 Grüße €.php",
         {"Grüße €.php", ritFile, false, 7, "-rw-r--r--", "web", "users", "", "2024-03-01 12:30"}},
    };
    for (const Row& row : rows) {
        // The literals hold UTF-8 bytes, so they are decoded explicitly before parsing.
        const std::optional<TRemoteFileItem> item =
            ParseUnixListLine(QString::fromUtf8(row.Line), Today);
        // Must be an ASSERT, because the next line dereferences the optional. It also ends the
        // test at the first row that is refused.
        ASSERT_TRUE(item.has_value()) << row.Line;
        ExpectItem(*item, row.Want, row.Line);
    }

    // Lines that must give no entry: the total, an empty line, the folder itself and its parent,
    // an error message, a line that stops after the time, a size that is no number, and plain
    // prose.
    for (const char* line :
         {"total 48", "", "drwxr-xr-x 2 web users 4096 Mar  1 12:30 .",
          "drwxr-xr-x 2 web users 4096 Mar  1 12:30 ..", "ls: cannot open directory .",
          "drwxr-xr-x 2 web users 4096 Mar  1 12:30", "-rw-r--r-- 1 web users xx Mar  1 12:30 a",
          "hello world this is no listing"})
        EXPECT_FALSE(ParseUnixListLine(QString::fromUtf8(line), Today).has_value()) << line;
}

TEST(RemoteListing, DosAndMachineLines) {
    struct Row {
        const char* Line;
        // Selects the parser for the row: true for ParseMlsdLine, false for ParseDosListLine.
        bool Mlsd;
        TExpected Want;
    };
    // Covers the twelve-hour clock, where 12:05AM is 00:05, 12:30PM stays 12:30 and 01:00PM is
    // 13:00, and sizes with grouping commas. In machine lines the name starts after the first ";
    // ", so "a b; c.php" stays whole although it contains that pair again. Fact names match in any
    // case, and numeric ids stand in for missing owner names. The octal mode becomes letters: 2755
    // on a folder gives "drwxr-sr-x", the leading 2 turning the group's x into s.
    const Row rows[] = {
        {"03-01-24  12:30PM       <DIR>          docs and more",
         false,
         {"docs and more", ritDirectory, false, 0, "", "", "", "", "2024-03-01 12:30"}},
        {"03-01-24  12:05AM                 1234 index.php",
         false,
         {"index.php", ritFile, false, 1234, "", "", "", "", "2024-03-01 00:05"}},
        {"11-30-1999  01:00PM                 5 old.txt",
         false,
         {"old.txt", ritFile, false, 5, "", "", "", "", "1999-11-30 13:00"}},
        {"2024-03-01  14:05             1,234,567 big file.zip",
         false,
         {"big file.zip", ritFile, false, 1234567, "", "", "", "", "2024-03-01 14:05"}},
        {"type=file;size=12;modify=20240301123005;UNIX.mode=0644;UNIX.owner=web;UNIX.group=users; "
         "a b; c.php",
         true,
         {"a b; c.php", ritFile, false, 12, "-rw-r--r--", "web", "users", "", "2024-03-01 12:30"}},
        {"Type=dir;Modify=20240301123005.123;unix.mode=2755;unix.uid=1000;unix.gid=100; www",
         true,
         {"www", ritDirectory, false, 0, "drwxr-sr-x", "1000", "100", "", "2024-03-01 12:30"}},
        {"type=OS.unix=slink:/srv/target dir;size=10;modify=20240301123005; to target",
         true,
         {"to target", ritLink, true, 10, "", "", "", "/srv/target dir", "2024-03-01 12:30"}},
        {"type=OS.unix=symlink;unix.mode=0777; lnk",
         true,
         {"lnk", ritLink, true, 0, "lrwxrwxrwx", "", "", "", ""}},
        {"type=OS.unix=chr-1/3;size=0; null",
         true,
         {"null", ritFile, false, 0, "", "", "", "", ""}},
        {" no facts at all", true, {"no facts at all", ritFile, false, 0, "", "", "", "", ""}},
    };
    for (const Row& row : rows) {
        const QString line = QString::fromUtf8(row.Line);
        const std::optional<TRemoteFileItem> item =
            row.Mlsd ? ParseMlsdLine(line) : ParseDosListLine(line);
        ASSERT_TRUE(item.has_value()) << row.Line;
        ExpectItem(*item, row.Want, row.Line);
    }
    // Machine listing times are universal time.
    EXPECT_EQ(ParseMlsdLine(QStringLiteral("type=file;modify=20240301123005; a"))
                  ->ModifiedDate.timeSpec(),
              Qt::UTC);

    // Entries for the listed folder and its parent are refused by their type, even when the name
    // is a full path such as "/www". The last line has no "; " and therefore no name.
    for (const char* line : {"type=cdir;modify=20240301123005; .", "type=pdir; ..",
                             "type=cdir; /www", "type=file;size=1;no name"})
        EXPECT_FALSE(ParseMlsdLine(QString::fromUtf8(line)).has_value()) << line;
    // The last two lines have the right shape but impossible values, month 13 and hour 25, so
    // matching the layout alone is not enough.
    for (const char* line : {"03-01-24  12:30PM       <DIR>          .",
                             "13-45-24  12:30PM  5 bad date", "03-01-24  25:30  5 bad time"})
        EXPECT_FALSE(ParseDosListLine(QString::fromUtf8(line)).has_value()) << line;
}

TEST(RemoteListing, WholeRepliesAndSftpOwners) {
    const QByteArray unixReply = "total 8\r\n"
                                 "drwxr-xr-x 2 web users 4096 Mar  1 12:30 .\r\n"
                                 "drwxr-xr-x 9 web users 4096 Mar  1 12:30 ..\r\n"
                                 "drwxr-xr-x 2 web users 4096 Mar  1 12:30 sub\r\n"
                                 "-rw-r--r-- 1 web users 3 Mar  1 12:30 b.txt\r\n";
    // ParseListing is not told which layout it gets; the same call handles the DOS reply below. Of
    // these five lines the total, "." and ".." drop out, leaving two in their original order, with
    // no carriage return left on the names.
    TRemoteFileList list = ParseListing(unixReply, Today);
    // Stops here on a wrong count, since the checks below index into the list.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Name, QStringLiteral("sub"));
    EXPECT_TRUE(list[0].IsDirectory());
    EXPECT_EQ(list[1].Name, QStringLiteral("b.txt"));

    const QByteArray dosReply = "03-01-24  12:30PM       <DIR>          docs\n"
                                "03-01-24  12:31PM                 10 a.txt\n";
    list = ParseListing(dosReply, Today);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].ItemType, ritDirectory);
    EXPECT_EQ(list[1].Size, 10);

    const QByteArray mlsdReply = "type=cdir;modify=20240301123005; /www\r\n"
                                 "type=pdir;modify=20240301123005; /\r\n"
                                 "type=file;size=1;modify=20240301123005; x\r\n";
    // Machine listings have their own entry point. The cdir and pdir lines vanish, so one of three
    // remains.
    list = ParseMlsdListing(mlsdReply);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Name, QStringLiteral("x"));

    struct Row {
        const char* LongName;
        const char* Owner;
        const char* Group;
    };
    // The link count may be missing, which moves owner and group one column to the left. A line
    // cut off after the owner gives neither value, not just the owner.
    const Row rows[] = {
        {"-rw-r--r--    1 web      users        1234 Mar  1 12:30 a.php", "web", "users"},
        {"-rw-r--r--    web      users        1234 Mar  1 12:30 a.php", "web", "users"},
        {"-rw-r--r-- 1 web", "", ""},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        // Filled beforehand to prove that SftpOwnerAndGroup overwrites both outputs, also when it
        // finds nothing: the last two rows expect empty strings, not "stale".
        QString owner = QStringLiteral("stale");
        QString group = QStringLiteral("stale");
        SftpOwnerAndGroup(QString::fromUtf8(row.LongName), owner, group);
        EXPECT_EQ(owner.toStdString(), row.Owner) << row.LongName;
        EXPECT_EQ(group.toStdString(), row.Group) << row.LongName;
    }
}

// What a real "ls -l" writes for awkward names, in every layout a server may choose.
TEST(RemoteListing, RealLsOfOddNames) {
    const QString ls = QStandardPaths::findExecutable(QStringLiteral("ls"));
    if (ls.isEmpty())
        GTEST_SKIP() << "no ls";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    // Each name imitates something a parser could trip over, such as a date, an arrow, or blanks
    // at either end. The entry count checked below is derived from this list.
    const QStringList files = {
        QStringLiteral("plain.txt"),        QStringLiteral("two  blanks inside"),
        QStringLiteral(" leading blank"),   QStringLiteral("trailing blank "),
        QStringLiteral("Grüße €.php"),      QStringLiteral("semi;colon=eq%"),
        QStringLiteral("arrow -> in name"), QStringLiteral("-starts with dash"),
        QStringLiteral("Jan  1 12:00 x"),   QStringLiteral("back\\slash"),
    };
    // A year in the listing (older than half a year) and a time (recent).
    const QDateTime old(QDate(2021, 6, 15), QTime(10, 30));
    // One hour back keeps the time in the past and well inside the half year for which "ls" prints
    // a time instead of a year.
    const QDateTime recent = QDateTime::currentDateTime().addSecs(-3600);
    // Sizes grow in steps of seven, from 0 for the first file to 63 for the tenth, so a size taken
    // from the wrong line shows up. Odd indexes ask for the old date, even ones for the recent
    // one.
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile file(dir.filePath(files[i]));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << files[i].toStdString();
        file.write(QByteArray(i * 7, 'x'));
        file.setFileTime(i % 2 ? old : recent, QFileDevice::FileModificationTime);
    }
    ASSERT_TRUE(dir.mkdir(QStringLiteral("sub folder")));
    // The target is stored exactly as given and resolves relative to the link's own folder, so
    // "ls" prints "sub folder" and not a full path.
    ASSERT_EQ(::symlink("sub folder", QFile::encodeName(dir.filePath(QStringLiteral("to sub")))),
              0);
    ASSERT_EQ(::symlink("../../etc", QFile::encodeName(dir.filePath(QStringLiteral("up")))), 0);

    // In turn: with "." and "..", with numeric owners, without the group column, and with the two
    // ISO time styles.
    for (const QStringList& options :
         {QStringList{QStringLiteral("-la")}, QStringList{QStringLiteral("-ln")},
          QStringList{QStringLiteral("-lG")},
          QStringList{QStringLiteral("-l"), QStringLiteral("--time-style=long-iso")},
          QStringList{QStringLiteral("-l"), QStringLiteral("--time-style=full-iso")}}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Overrides the user's locale, so month names are English and names such as "Grüße €.php"
        // come out as UTF-8.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        // No path is passed to "ls", so the working directory decides what gets listed.
        process.setWorkingDirectory(root.path());
        process.start(ls, options);
        ASSERT_TRUE(process.waitForFinished());
        const QByteArray out = process.readAllStandardOutput();
        const std::string where = options.join(u' ').toStdString() + "\n" + out.toStdString();
        const TRemoteFileList list = ParseListing(out, QDate::currentDate());
        // The three extra entries are "sub folder", "to sub" and "up", making 13. The total line,
        // and "." and ".." under "-la", must not add to that.
        ASSERT_EQ(list.size(), files.size() + 3) << where;
        for (const TRemoteFileItem& item : list) {
            // Looking the parsed name up on disk tests it: a name with a lost blank or a piece of
            // the date in it would not be found.
            const QFileInfo info(dir.filePath(item.Name));
            // exists() follows links and is false when the target is missing, hence the second
            // condition.
            ASSERT_TRUE(info.exists() || info.isSymLink()) << item.Name.toStdString() << where;
            // Links have to be handled before isDir() is asked, because QFileInfo follows them and
            // would call "to sub" a folder.
            if (info.isSymLink()) {
                EXPECT_EQ(item.ItemType, ritLink) << where;
                EXPECT_TRUE(item.IsLink);
                EXPECT_FALSE(item.IsDirectory());
                const char* target = item.Name == QStringLiteral("up") ? "../../etc" : "sub folder";
                EXPECT_EQ(item.LinkTarget.toStdString(), target) << where;
                continue;
            }
            EXPECT_EQ(item.IsDirectory(), info.isDir()) << item.Name.toStdString() << where;
            if (info.isDir())
                continue;
            EXPECT_EQ(item.ItemType, ritFile);
            EXPECT_EQ(item.Size, info.size()) << item.Name.toStdString() << where;
            // One type character plus nine permission characters.
            EXPECT_EQ(item.ItemAttrib.size(), 10);
            // Only the day is compared, because a line that shows a year carries no time of day.
            EXPECT_EQ(item.ModifiedDate.date(), info.lastModified().date())
                << item.Name.toStdString() << where;
            if (options.contains(QStringLiteral("-lG")))
                EXPECT_TRUE(item.GroupName.isEmpty()) << where;
            else
                EXPECT_FALSE(item.GroupName.isEmpty()) << where;
            EXPECT_FALSE(item.OwnerName.isEmpty()) << where;
        }
    }
}

// Lines cut and joined from listing pieces at random: whatever a parser makes of them, a name is
// never empty, "." or "..", and is the end of the line it came from (before a link's arrow).
TEST(RemoteListing, RandomLinesNeverGiveABrokenEntry) {
    // Fragments of all three layouts, so that lines often begin plausibly and then go wrong. The
    // empty piece adds nothing but its separator, which yields longer runs of blanks.
    const QStringList pieces = {
        QStringLiteral("drwxr-xr-x"), QStringLiteral("-rw-r--r--"), QStringLiteral("lrwxrwxrwx"),
        QStringLiteral("crw-rw-rw-"), QStringLiteral("1"),          QStringLiteral("1,"),
        QStringLiteral("web"),        QStringLiteral("Mar"),        QStringLiteral("29"),
        QStringLiteral("12:30"),      QStringLiteral("2023"),       QStringLiteral("2023-03-01"),
        QStringLiteral("+0100"),      QStringLiteral("->"),         QStringLiteral("."),
        QStringLiteral(".."),         QStringLiteral("<DIR>"),      QStringLiteral("03-01-24"),
        QStringLiteral("12:30PM"),    QStringLiteral("PM"),         QStringLiteral("type=dir;"),
        QStringLiteral("size=5;"),    QStringLiteral(";"),          QStringLiteral("ü"),
        QStringLiteral(""),           QStringLiteral("4096"),       QStringLiteral("name"),
    };
    // A fixed seed makes every run produce the same lines, so a failing round can be repeated.
    const quint32 seed = 20240310;
    QRandomGenerator random(seed);
    for (int round = 0; round < 20000; ++round) {
        QString line;
        // The upper bound is exclusive, so a line has 1 to 11 pieces.
        const int count = int(random.bounded(1, 12));
        for (int i = 0; i < count; ++i) {
            line += pieces[int(random.bounded(pieces.size()))];
            line += random.bounded(4) == 0 ? QStringLiteral("  ") : QStringLiteral(" ");
        }
        // Half of the lines lose their last blank; the others keep it, which tests names with
        // trailing blanks.
        if (random.bounded(2))
            line.chop(1);
        // The brackets make blanks at the ends of the line visible in a failure message.
        const std::string where = "seed " + std::to_string(seed) + " round " +
                                  std::to_string(round) + ": [" + line.toStdString() + "]";
        for (const std::optional<TRemoteFileItem>& item :
             {ParseUnixListLine(line, Today), ParseDosListLine(line), ParseMlsdLine(line)}) {
            if (!item)
                continue;
            ASSERT_FALSE(item->Name.isEmpty()) << where;
            ASSERT_NE(item->Name, QStringLiteral(".")) << where;
            ASSERT_NE(item->Name, QStringLiteral("..")) << where;
            // For a link the line ends in name, arrow and target: "name -> web" must give "name"
            // and "web". Any other entry has to reach the end of the line unchanged, trailing
            // blanks included.
            ASSERT_TRUE(line.endsWith(item->Name) ||
                        line.endsWith(item->Name + QStringLiteral(" -> ") + item->LinkTarget))
                << where;
            ASSERT_GE(item->Size, 0) << where;
        }
    }
}
