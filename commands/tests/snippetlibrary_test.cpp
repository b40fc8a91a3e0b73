// The code library's file: fixtures read and written back to the byte, a file without the
// framed parts, the backup generation, a damaged or missing file, a write cut short, and the
// lookups by title and path; the tree it fills and the expanded states it keeps.
#include "commands/snippetlibrary.h"
#include "commands/tests/librarytesting.h"
#include "foundation/myunicode.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Each test gets a temporary folder of its own, with library.xml as the default file name. A test
// builds a TSnippetLibrary on that path, changes its folders, calls SaveToFile and then looks at
// the bytes on disk. The backup is expected beside the file, under the same name with ".bak"
// added.
class SnippetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const char* Name = "library.xml") const {
        return Dir.filePath(QString::fromLatin1(Name));
    }
    // Source and target names are separate, so the same fixture can be put in the place of the
    // library or of its backup.
    void CopyFixture(const char* Fixture, const char* Name = "library.xml") {
        WriteBytes(Path(Name), FileBytes(LibraryFixture(QString::fromLatin1(Fixture))));
    }
    // Sorted by name, so a test can compare the whole list; a visible temporary file left behind
    // by a save would make that comparison fail.
    QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir Dir;
};

// The values of library.xml as read, one line per item.
std::string Contents(const TFolderCollection& Folders, int Level = 0) {
    // Walks the folders recursively: a folder's own snippets come first, then its subfolders one
    // level deeper. The indentation is two blanks per level, and a snippet stands two further in:
    // "while" lies in a folder of level 1, so it gets 1 * 2 + 2 = 4 blanks.
    std::string out;
    for (int i = 0; i < Folders.Count(); ++i) {
        const TFolderCollectionItem* f = Folders.Folder(i);
        out += std::string(Level * 2, ' ') + "folder " + f->Title.toStdString() +
               (f->Expanded ? " (open)" : "") + "\n";
        for (int j = 0; j < f->Snippets->Count(); ++j) {
            const TSnippetCollectionItem* s = f->Snippets->Snippet(j);
            // The brackets make blanks and line breaks at either end of the two contents visible.
            // The call word comes last, so the line of a snippet without one ends in a blank after
            // the number.
            out += std::string(Level * 2 + 2, ' ') + "snippet " + s->Title.toStdString() + " [" +
                   s->Contents1.toStdString() + "][" + s->Contents2.toStdString() + "] " +
                   std::to_string(s->ShCut) + " " + s->CallWord.toStdString() + "\n";
        }
        out += Contents(*f->SubFolders, Level + 1);
    }
    return out;
}

// Both fixtures must read as this text. It holds "\r\n" in one snippet and a lone "\n" in another,
// so a reader or writer that unified line breaks would be noticed.
const char* const FixtureContents =
    "folder PHP (open)\n"
    "  snippet foreach [  foreach ($a as $v) {\r\n    ][\r\n}\r\n] 0 fe\n"
    "  snippet Special <&> \"quotes\" é € 😀 [<?php echo \"a & b\"; "
    "// é € 😀 ?>][] 16453 \n"
    "  folder Loops\n"
    "    snippet while [while (%[Condition]=[true]%) {\n\t][\n}] 0 wh\n"
    "    folder Deep (open)\n"
    "      snippet only blanks [   ][\t] 0 \n"
    "folder HTML\n"
    "  snippet div [<div class=\"%[Class]%\">][</div>] 24644 div\n"
    "folder Empty\n";

TEST_F(SnippetLibraryTest, FixturesRoundTripToTheByte) {
    // The framed parts keep blanks and line breaks at either end; special characters, a
    // character beyond the basic plane and shortcut words come back as they were.
    CopyFixture("library.xml");
    {
        TSnippetLibrary library(Path());
        EXPECT_FALSE(library.LoadedFromBackup());
        EXPECT_EQ(Contents(*library.Folders), FixtureContents);
        // Nothing is changed between loading and saving, so any difference in the bytes compared
        // below comes from reading or writing.
        library.SaveToFile();
    }
    EXPECT_EQ(FileBytes(Path()), FileBytes(LibraryFixture(QStringLiteral("library.xml"))));
    EXPECT_TRUE(XmlLintAccepts(Path()));
    // An older file without the framed elements reads the same and is written in full.
    CopyFixture("library-noex.xml");
    {
        TSnippetLibrary library(Path());
        EXPECT_EQ(Contents(*library.Folders), FixtureContents);
        library.SaveToFile();
    }
    EXPECT_EQ(FileBytes(Path()), FileBytes(LibraryFixture(QStringLiteral("library.xml"))));
}

// Every text a snippet may hold is written as XML that xmllint takes and read back unchanged.
TEST_F(SnippetLibraryTest, WrittenFilesAreXmlThatReadsBack) {
    // Each text is awkward in its own way: blanks or line breaks alone, quotes and markup
    // characters, "]]>", which would end a CDATA section early, and characters outside the basic
    // plane. None holds a backslash, which a title would lose.
    const QStringList texts = {
        QStringLiteral(" lead and trail "),
        QStringLiteral("\r\n\r\n"),
        QStringLiteral("\t"),
        QStringLiteral("<a href=\"x?a=1&b=2\">'q'</a>"),
        QStringLiteral("]]> <![CDATA[ x ]]>"),
        QString::fromUtf8("ünïcödé € 中文 😀𝄞"),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("%[Prompt]=[default]%"),
    };
    TSnippetLibrary library(Path());
    ASSERT_TRUE(library.Folders->AddFolder(QStringLiteral("F")));
    TSnippetCollection& snippets = *library.Folders->Folder(0)->Snippets;
    // The number added to the title keeps the titles distinct, as a second equal one would be
    // refused. The second contents take the next text, and the last snippet wraps round to the
    // first: (8 + 1) % 9 = 0. So each text passes through the title and both contents, and the
    // index also serves as the shortcut.
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(snippets.AddSnippet(texts[i] + QString::number(i), texts[i], i, QString(),
                                        texts[(i + 1) % texts.size()]));
    library.SaveToFile();
    EXPECT_TRUE(XmlLintAccepts(Path()));
    // A second library reads the file again, so the checks see what reached the disk and not what
    // the first one still has in memory.
    TSnippetLibrary read(Path());
    ASSERT_EQ(read.Folders->Count(), 1);
    const TSnippetCollection& back = *read.Folders->Folder(0)->Snippets;
    ASSERT_EQ(back.Count(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.Snippet(i)->Title, texts[i] + QString::number(i));
        EXPECT_EQ(back.Snippet(i)->Contents1, texts[i]);
        EXPECT_EQ(back.Snippet(i)->Contents2, texts[(i + 1) % texts.size()]);
        EXPECT_EQ(back.Snippet(i)->ShCut, i);
    }
}

TEST_F(SnippetLibraryTest, OneBackupGeneration) {
    TSnippetLibrary library(Path());
    library.Folders->AddFolder(QStringLiteral("First"));
    library.SaveToFile();
    EXPECT_EQ(Files(), QStringList{"library.xml"}) << "nothing to keep at the first save";
    // The bytes have to be taken before the next save, which replaces the file; they are what the
    // backup must then hold.
    const QByteArray first = FileBytes(Path());
    library.Folders->AddFolder(QStringLiteral("Second"));
    library.SaveToFile();
    const QByteArray second = FileBytes(Path());
    EXPECT_EQ(FileBytes(Path("library.xml.bak")), first);
    library.Folders->AddFolder(QStringLiteral("Third"));
    library.SaveToFile();
    // After three saves there are still two files: the third state as the library and the second
    // as its backup. The first state is gone.
    EXPECT_EQ(Files(), (QStringList{"library.xml", "library.xml.bak"}));
    EXPECT_EQ(FileBytes(Path("library.xml.bak")), second);
    EXPECT_TRUE(XmlLintAccepts(Path("library.xml.bak")));
    // An empty library is written over the file and leaves the backup as it was.
    library.Folders->Clear();
    // The backup still equals the state with "First" and "Second". Had this save moved the file as
    // the others do, the backup would now hold "Third" as well.
    library.SaveToFile();
    EXPECT_EQ(FileBytes(Path("library.xml.bak")), second);
    EXPECT_TRUE(XmlLintAccepts(Path()));
}

TEST_F(SnippetLibraryTest, TheBackupStandsInForAMissingOrDamagedFile) {
    const struct {
        const char* Name;
        const char* File; // fixture in the file's place; none: no file
        bool FromBackup;
        int Folders;
    } cases[] = {
        {"damaged file", "library-damaged.xml", true, 3},
        {"missing file", nullptr, true, 3},
        {"not XML at all", "", true, 3},
        {"an empty list is taken as it is", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case that loads from the backup ends with a save that leaves a library file behind,
        // so the file is removed before the next case sets up its own.
        QFile::remove(Path());
        // A named fixture is copied. An empty name stands for a file made here, and FromBackup
        // tells which: text that is not XML, or a valid list without folders. A null name leaves
        // the place empty, so it must be tested before the pointer is read.
        if (c.File && *c.File)
            CopyFixture(c.File);
        else if (c.File && c.FromBackup)
            WriteBytes(Path(), "garbage \x01\x02 no xml");
        else if (c.File)
            WriteBytes(Path(), "<?xml version = \"1.0\"?><Folder-list></Folder-list>");
        // The backup is renewed for each case, because the save at the end of a case may have put
        // the damaged file in its place.
        CopyFixture("library.xml", "library.xml.bak");
        const QByteArray before = FileBytes(Path());
        TSnippetLibrary library(Path());
        // A well-formed list without folders counts as loaded: the count stays 0 although the
        // backup beside it holds three folders.
        EXPECT_EQ(library.LoadedFromBackup(), c.FromBackup);
        EXPECT_EQ(library.Folders->Count(), c.Folders);
        if (!c.FromBackup)
            continue;
        // The next save writes what the backup held; the file that was there becomes the backup.
        library.SaveToFile();
        EXPECT_EQ(FileBytes(Path()), FileBytes(LibraryFixture(QStringLiteral("library.xml"))));
        // Without a file before the save there are no earlier bytes to compare the backup with.
        if (c.File) {
            EXPECT_EQ(FileBytes(Path("library.xml.bak")), before);
        }
    }
    // Neither file: an empty library.
    QFile::remove(Path());
    QFile::remove(Path("library.xml.bak"));
    TSnippetLibrary none(Path());
    EXPECT_EQ(none.Folders->Count(), 0);
}

// Past the file size limit the write fails midway: the old file and the backup stay whole.
TEST_F(SnippetLibraryTest, AWriteCutShortKeepsTheOldFile) {
    CopyFixture("library.xml");
    TSnippetLibrary library(Path());
    // The long contents push the written file far beyond the limit of 16384 bytes set below, so
    // the write starts and then fails.
    library.Folders->Folder(0)->Snippets->AddSnippet(QStringLiteral("big"), QString(300000, u'x'),
                                                     0, QString(), QString());
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the library can report.
    IgnoreFileSizeSignal();
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    rlimit small = old;
    small.rlim_cur = 16384;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool thrown = false;
    // The result is kept in a flag so that the old limit is back before anything is checked. The
    // limit holds for the whole process, including what the test program itself writes.
    try {
        library.SaveToFile();
    } catch (const EXMLIOException&) {
        thrown = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(thrown) << "the failure is reported";
    EXPECT_EQ(FileBytes(Path()), FileBytes(LibraryFixture(QStringLiteral("library.xml"))));
}

// The backslash separates the parts of a path, so titles lose it when they are added. What is left
// must be neither empty nor already present: "a\b" is stored as "ab", after which "ab" itself is
// refused.
TEST(SnippetLibrary, TitlesAndPaths) {
    TFolderCollection root;
    EXPECT_TRUE(root.AddFolder(QStringLiteral("a\\b")));
    EXPECT_EQ(root.Folder(0)->Title, QStringLiteral("ab"));
    EXPECT_FALSE(root.AddFolder(QStringLiteral("ab"))) << "a title the collection holds";
    EXPECT_FALSE(root.AddFolder(QStringLiteral("\\"))) << "no title left: no path reaches it";
    EXPECT_TRUE(root.AddFolder(QStringLiteral("AB"))) << "titles compare with letter case";
    TFolderCollectionItem& ab = *root.Folder(0);
    ab.SubFolders->AddFolder(QStringLiteral("Forms"));
    ab.SubFolders->Folder(0)->SubFolders->AddFolder(QStringLiteral("Deep"));
    TSnippetCollection& snippets = *ab.Snippets;
    EXPECT_TRUE(
        snippets.AddSnippet(QStringLiteral("x\\y"), QStringLiteral("1"), 0, QString(), QString()));
    EXPECT_EQ(snippets.Snippet(0)->Title, QStringLiteral("xy"));
    EXPECT_FALSE(
        snippets.AddSnippet(QStringLiteral("xy"), QStringLiteral("2"), 0, QString(), QString()));
    EXPECT_EQ(snippets.Count(), 1);
    // The refused snippet has not replaced the first one: the contents are still "1" and not "2".
    EXPECT_EQ(FindLibrarySnippet(snippets, QStringLiteral("xy"))->Contents1, QStringLiteral("1"));
    EXPECT_EQ(FindLibrarySnippet(snippets, QStringLiteral("XY")), nullptr);

    // A path starts at the root and names each folder on the way, so "Forms" alone finds nothing.
    // One separator at the end is allowed, but an empty part is not: the doubled separator before
    // "Forms" makes the lookup fail.
    const struct {
        const char* Path;
        const char* Found; // empty: none
    } paths[] = {
        {"ab", "ab"},
        {"ab\\", "ab"},
        {"ab\\Forms", "Forms"},
        {"ab\\Forms\\Deep\\", "Deep"},
        {"AB", "AB"},
        {"ab\\Nope", ""},
        {"", ""},
        {"\\", ""},
        {"Forms", ""},
        {"ab\\\\Forms", ""},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.Path);
        const TFolderCollectionItem* f = FindFolderByPath(root, QString::fromUtf8(p.Path));
        EXPECT_EQ(f ? f->Title.toStdString() : std::string(), p.Found);
    }
}

// Within a folder the subfolders are gone through before its own snippets, and top folders follow
// in their order. "deep1" thus comes before "sub1" and "top1", and "second1" is last. The snippet
// without a call word is left out.
TEST(SnippetLibrary, TemplateSnippetsComeDepthFirst) {
    TFolderCollection root;
    root.AddFolder(QStringLiteral("Top"));
    TFolderCollectionItem& top = *root.Folder(0);
    top.Snippets->AddSnippet(QStringLiteral("top1"), {}, 0, QStringLiteral("t1"), {});
    top.Snippets->AddSnippet(QStringLiteral("no word"), {}, 0, QString(), {});
    top.SubFolders->AddFolder(QStringLiteral("Sub"));
    top.SubFolders->Folder(0)->Snippets->AddSnippet(QStringLiteral("sub1"), {}, 0,
                                                    QStringLiteral("s1"), {});
    top.SubFolders->Folder(0)->SubFolders->AddFolder(QStringLiteral("Deep"));
    top.SubFolders->Folder(0)->SubFolders->Folder(0)->Snippets->AddSnippet(
        QStringLiteral("deep1"), {}, 0, QStringLiteral("d1"), {});
    root.AddFolder(QStringLiteral("Second"));
    root.Folder(1)->Snippets->AddSnippet(QStringLiteral("second1"), {}, 0, QStringLiteral("x"), {});
    QTemporaryDir dir;
    // The file does not exist, so the library starts empty and takes its folders from the XML of
    // the collection built above.
    TSnippetLibrary library(dir.filePath(QStringLiteral("none.xml")));
    library.Folders->SetXML(root.XML());
    TSnippetArray found;
    library.GetTemplateSnippets(found);
    QStringList titles;
    for (const TSnippetCollectionItem* s : found)
        titles << s->Title;
    EXPECT_EQ(titles, (QStringList{"deep1", "sub1", "top1", "second1"}));
}

TEST_F(SnippetLibraryTest, TheTreeShowsTheLibraryAndKeepsItsExpandedFolders) {
    CopyFixture("library.xml");
    TSnippetLibrary library(Path());
    TLibraryTree tree;
    library.LoadTree(tree);
    // A plus marks an expanded folder and a minus a collapsed one. Subfolders stand above the
    // snippets of their folder, unlike in Contents, and the top folders keep the order of the
    // library.
    EXPECT_EQ(TreeText(tree), "+PHP\n"
                              "  -Loops\n"
                              "    +Deep\n"
                              "      only blanks\n"
                              "    while\n"
                              "  foreach\n"
                              "  Special <&> \"quotes\" é € 😀\n"
                              "-HTML\n"
                              "  div\n"
                              "-Empty");
    QStandardItem* deep = NodeAt(tree, QStringLiteral("PHP/Loops/Deep"));
    ASSERT_TRUE(deep);
    // The path of a folder node ends in a separator, a form that FindFolderByPath accepts.
    EXPECT_EQ(GetNodePath(deep), QStringLiteral("PHP\\Loops\\Deep\\"));
    EXPECT_EQ(GetNodePath(nullptr), QString());
    EXPECT_EQ(deep->data(LibraryImageRole).toInt(), int(liFolderOpen));
    QStandardItem* div = NodeAt(tree, QStringLiteral("HTML/div"));
    EXPECT_EQ(div->data(LibraryImageRole).toInt(), int(liSnippet));
    // The shortcut number is the one the fixture gives "div", which shows that the node leads to
    // the right snippet.
    EXPECT_EQ(SnippetOfNode(*library.Folders, div)->ShCut, 24644);
    EXPECT_EQ(FolderOfNode(*library.Folders, deep)->Title, QStringLiteral("Deep"));

    // Folder pictures follow the expanded state; SaveExpand takes the states into the library.
    tree.setExpanded(NodeAt(tree, QStringLiteral("HTML"))->index(), true);
    EXPECT_EQ(NodeAt(tree, QStringLiteral("HTML"))->data(LibraryImageRole).toInt(),
              int(liFolderOpen));
    tree.setExpanded(NodeAt(tree, QStringLiteral("PHP"))->index(), false);
    EXPECT_EQ(NodeAt(tree, QStringLiteral("PHP"))->data(LibraryImageRole).toInt(), int(liFolder));
    // The fixture has PHP open and HTML closed, and the tree now has them the other way round.
    // "Deep" stays expanded although it lies below collapsed folders, so each folder's own state
    // is saved and not whether it can be seen.
    library.SaveExpand(tree);
    EXPECT_FALSE(library.Folders->Folder(0)->Expanded);
    EXPECT_TRUE(library.Folders->Folder(1)->Expanded);
    EXPECT_TRUE(FolderOfNode(*library.Folders, deep)->Expanded);
}

} // namespace
