// File lists: the ".flist" files and the crash-recovery list "tabs.dat", written from the open
// documents and opened again, untitled and modified documents coming back from their copies.
#include "documents/filelists.h"
#include "documents/tests/documenttesting.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/documenttext.h"

#include <QFile>

#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;

class FileLists : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages.append(Text); });
    }
    void TearDown() override {
        SetErrorMessageHandler({});
        DocumentTest::TearDown();
    }
    // The open documents: caption, then "*" when modified, "|" and the text's first line.
    static std::string Documents() {
        QStringList out;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* f = ChildFormManager->GetChild(i);
            out << DocumentDisplayName(f->Caption()) +
                       (f->Editor()->Modified() ? u"*"_s : QString()) + u'|' +
                       f->Editor()->Lines().Get(0);
        }
        return out.join(u", ").toStdString();
    }

    QStringList Messages;
};

TEST_F(FileLists, SavedListNamesEachDocumentOnceInListOrder) {
    const QString a = File(u"a.php"_s);
    const QString b = File(u"dir/b ü.php"_s);
    Open(a);
    TChildForm* untitled =
        CreateDocumentWindow(u"*.php"_s, QString(), u"<?php\n"_s, nullptr, true, false);
    Open(b);
    // A second view of b is no document of its own.
    ASSERT_NE(DuplicateActiveDocument(0), nullptr);
    ASSERT_EQ(ChildFormManager->FormCount(), 4);

    const QString plain = Box.Path(u"lists/deeper/work.flist"_s);
    SaveFileList(plain, false);
    EXPECT_EQ(ReadFile(plain), (a + u"\r\n"_s + b + u"\r\n"_s).toUtf8());
    const QString recovery = Box.Path(u"lists/tabs.dat"_s);
    SaveFileList(recovery, true);
    EXPECT_EQ(ReadFile(recovery),
              (a + u"\r\n*.php;"_s + untitled->Caption() + u"\r\n"_s + b + u"\r\n"_s).toUtf8());

    // A list that cannot be written raises and leaves the old one.
    const QString blocked = Box.Path(u"lists/blocked.flist"_s);
    QDir().mkpath(blocked);
    EXPECT_THROW(SaveFileList(blocked, false), ETextFileError);
}

TEST_F(FileLists, ListOpensTheFilesThatExistInTheBackground) {
    const QString a = File(u"a.php"_s, "<?php // a\n");
    const QString b = File(u"b é.php"_s, "<?php // b\n");
    const QString c = File(u"c.php"_s, "<?php // c\n");
    const QString gone = Box.Path(u"docs/gone.php"_s);
    const QString folder = Box.Path(u"docs/folder.php"_s);
    QDir().mkpath(folder);
    const QString lines[] = {a, gone, u""_s, folder, b, u"*.php;Untitled3.php"_s, u"relative"_s, c};
    QString text;
    for (const QString& line : lines)
        text += line + u"\r\n"_s;
    struct {
        const char* Case;
        QByteArray Bytes;
    } const encodings[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16 LE with BOM",
         "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
        {"LF breaks", QString(text).replace(u"\r\n"_s, u"\n"_s).toUtf8()},
    };
    for (const auto& e : encodings) {
        SCOPED_TRACE(e.Case);
        const QString list = Box.Path(u"work.flist"_s);
        WriteFile(list, e.Bytes);
        LoadFileList(list, false);
        EXPECT_EQ(Documents(), "a.php|<?php // a, b é.php|<?php // b, c.php|<?php // c");
        // The first document of an empty workspace is shown, the others wait behind it.
        EXPECT_EQ(ChildFormManager->ActiveChild(), ChildFormManager->GetChild(0));
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
        CloseAll();
    }
    // An unreadable list opens nothing and says nothing.
    LoadFileList(Box.Path(u"missing.flist"_s), false);
    LoadFileList(folder, false);
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
    EXPECT_TRUE(Messages.isEmpty());
}

// After a crash: the modified documents come back from their recovery copies as modified
// documents under their own names, the others from their files; untitled entries without a copy
// are passed over, and an unreadable copy is reported and opens nothing.
TEST_F(FileLists, RecoveryListBringsBackCopiesAndFiles) {
    const QString saved = File(u"saved.php"_s, "<?php // on disk\n");
    const QString edited = File(u"edited.php"_s, "<?php // on disk\n");
    const QString broken = File(u"broken.php"_s, "<?php // on disk\n");
    WriteFile(GetRecoveryFileName(edited, QString()), "<?php // edited\n");
    WriteFile(GetRecoveryFileName(u"*.css"_s, u"Untitled7.css"_s), "\xEF\xBB\xBF/* new */\n");
    const QString pipe = GetRecoveryFileName(broken, QString());
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString tabs = GetRecoveryFileName(u"tabs.dat"_s, QString());
    WriteFile(tabs, (saved + u"\r\n"_s + edited + u"\r\n*.css;Untitled7.css\r\n"_s +
                     u"*.php;Untitled8.php\r\n"_s + broken + u"\r\n"_s)
                        .toUtf8());

    LoadFileList(tabs, true);
    EXPECT_EQ(Documents(),
              "saved.php|<?php // on disk, edited.php*|<?php // edited, Untitled7.css*|/* new */");
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(u"File broken.php could not be opened."_s));
    TChildForm* copy = ChildFormManager->GetChild(1);
    EXPECT_EQ(copy->FName, edited);
    EXPECT_EQ(copy->Caption(), u"edited.php"_s);
    EXPECT_TRUE(copy->FlagIsDirty);
    TChildForm* untitled = ChildFormManager->GetChild(2);
    EXPECT_EQ(untitled->FName, u"*.css"_s);
    EXPECT_EQ(untitled->Caption(), u"Untitled7.css"_s);
    EXPECT_EQ(untitled->TextEncoding->CodePage(), 65001);
    EXPECT_FALSE(untitled->TextEncoding->GetPreamble().isEmpty());
    // The copies stay until the documents are saved.
    EXPECT_TRUE(QFile::exists(GetRecoveryFileName(edited, QString())));

    // The list the recovery pass writes of these documents reads back the same way.
    SaveFileList(tabs, true);
    CloseAll();
    Messages.clear();
    LoadFileList(tabs, true);
    EXPECT_EQ(Documents(),
              "saved.php|<?php // on disk, edited.php*|<?php // edited, Untitled7.css*|/* new */");
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

TEST_F(FileLists, RecoveredDocumentKeepsItsEncodingAndOpensBehindTheActiveOne) {
    TChildForm* front = Open(File(u"front.php"_s));
    const QString copy = Box.Path(u"copy.txt"_s);
    WriteFile(copy, "caf\xE9\n");
    RestoreRecoveredDocument(copy, Box.Path(u"docs/menu.txt"_s), u"menu.txt"_s);
    ASSERT_EQ(ChildFormManager->FormCount(), 2);
    TChildForm* restored = ChildFormManager->GetChild(1);
    EXPECT_EQ(restored->Editor()->Lines().Get(0), u"café"_s);
    EXPECT_EQ(restored->TextEncoding->CodePage(), 1252);
    EXPECT_TRUE(restored->Editor()->Modified());
    EXPECT_EQ(ChildFormManager->ActiveChild(), front);
    EXPECT_TRUE(QFile::exists(copy));
}

} // namespace
