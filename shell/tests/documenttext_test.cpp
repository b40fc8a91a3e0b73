#include "shell/documenttext.h"

#include "editor/model/easystrings.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;

// Files in a temporary folder, the private temporary and state folders inside it too, messages
// for the user collected.
class DocumentTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        FRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Root.filePath(u"run"_s)));
        QDir().mkpath(Root.filePath(u"run"_s));
        FState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(Root.filePath(u"state"_s)));
        ResetGlobalSettings();
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages.append(Text); });
    }
    void TearDown() override {
        SetErrorMessageHandler({});
        qputenv("XDG_RUNTIME_DIR", FRuntime);
        qputenv("XDG_STATE_HOME", FState);
        SetMaxFileLoadSize(DefaultMaxFileLoadSize);
        ResetGlobalSettings();
    }
    QString File(const QString& Name, const QByteArray& Bytes) {
        const QString path = Root.filePath(Name);
        WriteFile(path, Bytes);
        return path;
    }

    QTemporaryDir Root;
    QStringList Messages;

private:
    QByteArray FRuntime;
    QByteArray FState;
};

struct TEncodingCase {
    const char* Name;
    QByteArray Bytes;
    QString Text; // without the appended break
    int CodePage;
    bool Preamble;
    bool Detected;
};

TEST_F(DocumentTextTest, EncodingIsDetectedAndOneLineBreakAppended) {
    const TEncodingCase cases[] = {
        {"pure ASCII", "<?php\necho 1;\n", u"<?php\necho 1;\n"_s, 65001, false, false},
        {"UTF-8", "caf\xC3\xA9", u"café"_s, 65001, false, true},
        {"UTF-8 with BOM",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         u"café"_s, 65001, true, false},
        {"UTF-16 LE with BOM", QByteArray("\xFF\xFEh\0i\0", 6), u"hi"_s, 1200, true, false},
        {"UTF-16 BE with BOM", QByteArray("\xFE\xFF\0h\0i", 6), u"hi"_s, 1201, true, false},
        {"legacy page", "caf\xE9", u"café"_s, 1252, false, false},
        {"meta charset", "<meta charset=\"windows-1251\"><p>\xE4\xE0</p>",
         u"<meta charset=\"windows-1251\"><p>да</p>"_s, 1251, false, true},
        {"empty", "", QString(), 65001, false, false},
    };
    for (const TEncodingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = File(u"doc.html"_s, c.Bytes);
        QString text;
        // The value passed in is not used.
        TEncodingPtr encoding = TEncoding::BigEndianUnicode();
        bool detected = !c.Detected;
        ASSERT_TRUE(LoadDocumentTextEx(name, text, encoding, detected));
        EXPECT_EQ(text, c.Text + u"\r\n"_s);
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding->CodePage(), c.CodePage);
        EXPECT_EQ(!encoding->GetPreamble().isEmpty(), c.Preamble);
        EXPECT_EQ(detected, c.Detected);
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

TEST_F(DocumentTextTest, AnsiUtf8TurnsOnlySingleBytePagesIntoUtf8) {
    AppSettings.AnsiUtf8 = true;
    struct {
        QByteArray Bytes;
        QString Text;
        int CodePage;
        bool Preamble;
    } const cases[] = {
        {"caf\xE9", u"café"_s, 65001, false},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         u"café"_s, 65001, true},
        {QByteArray("\xFF\xFEh\0i\0", 6), u"hi"_s, 1200, true},
    };
    for (const auto& c : cases) {
        const QString name = File(u"doc.txt"_s, c.Bytes);
        QString text;
        TEncodingPtr encoding;
        ASSERT_TRUE(LoadDocumentText(name, text, encoding));
        EXPECT_EQ(text, c.Text + u"\r\n"_s);
        EXPECT_EQ(encoding->CodePage(), c.CodePage) << c.Bytes.toHex().constData();
        EXPECT_EQ(!encoding->GetPreamble().isEmpty(), c.Preamble);
    }
    // Saved as UTF-8 from then on: the text as shown, in UTF-8 bytes.
    const QString name = File(u"ansi.txt"_s, "na\xEFve");
    QString text;
    TEncodingPtr encoding;
    ASSERT_TRUE(LoadDocumentText(name, text, encoding));
    ASSERT_TRUE(SaveTextToFile(ConvertLineBreaks(text, 1), name, encoding));
    EXPECT_EQ(ReadFile(name), QByteArray("na\xC3\xAFve"));
}

TEST_F(DocumentTextTest, AFileThatCannotBeReadIsReportedOnceAndChangesNothing) {
    const QString missing = Root.filePath(u"missing.php"_s);
    const QString folder = Root.filePath(u"folder.php"_s);
    QDir().mkpath(folder);
    const QString pipe = Root.filePath(u"pipe.php"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString large = File(u"large.php"_s, QByteArray(5000, 'x'));
    const QString remote = u"FTP::MySite\\/public_html/|remote.php"_s;
    SetMaxFileLoadSize(4096);
    struct {
        QString Name;
        QString Shown;
    } const cases[] = {
        {missing, u"missing.php"_s}, {folder, u"folder.php"_s},      {pipe, u"pipe.php"_s},
        {large, u"large.php"_s},     {remote, u"FTP::remote.php"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        Messages.clear();
        QString text = u"kept"_s;
        const TEncodingPtr before = TEncoding::Unicode();
        TEncodingPtr encoding = before;
        bool detected = true;
        EXPECT_FALSE(LoadDocumentTextEx(c.Name, text, encoding, detected));
        EXPECT_EQ(text, u"kept"_s);
        EXPECT_EQ(encoding, before);
        EXPECT_TRUE(detected);
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].startsWith(u"File "_s + c.Shown + u" could not be opened."_s))
            << Messages[0].toStdString();
    }
    // The size of a file refused for its size is in the message.
    Messages.clear();
    QString text;
    TEncodingPtr encoding;
    EXPECT_FALSE(LoadDocumentText(large, text, encoding));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(u"5000"_s)) << Messages[0].toStdString();
}

// The loaded text in the editor's buffer is the file's lines; joined again the way the save
// joins them, it gives the file back; and comparing it with the file's text does not find a
// difference that is only the appended break or the break style.
TEST_F(DocumentTextTest, LoadedTextHeldByTheEditorComparesEqualToItsFile) {
    struct {
        const char* Name;
        QByteArray Bytes;
        int Lines;
        int TextFormat; // the break style that saves the file as it was
    } const cases[] = {
        {"LF with final break", "a\nb\n", 3, 1},
        {"LF without final break", "a\nb", 2, 1},
        {"CR LF", "a\r\nb\r\n", 3, 0},
        {"CR", "a\rb\r", 3, 2},
        {"only a break", "\n", 2, 1},
        {"empty lines at the end", "a\n\n\n", 4, 1},
        {"empty", "", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = File(u"doc.txt"_s, c.Bytes);
        QString text;
        TEncodingPtr encoding;
        ASSERT_TRUE(LoadDocumentText(name, text, encoding));
        TEasyStrings lines;
        lines.SetText(text);
        EXPECT_EQ(lines.Count(), c.Lines);
        EXPECT_TRUE(SameDocumentText(lines, text));
        EXPECT_EQ(ConvertLineBreaks(lines.Text(), c.TextFormat).toUtf8(), c.Bytes);
        // The buffer's own save gives the file back too once told that the last line (the one
        // the appended break made) ends the text without a break of its own.
        static const TEasyLineBreak styles[] = {lbCRLF, lbLF, lbCR};
        lines.SetLineBreak(styles[c.TextFormat]);
        lines.SetFinalLineBreak(false);
        QByteArray bytes;
        ASSERT_TRUE(lines.SaveToBytes(bytes));
        EXPECT_EQ(bytes, c.Bytes);
        // Another break style on disk is the same text.
        for (const char* breaks : {"\n", "\r\n", "\r"}) {
            QByteArray other = c.Bytes;
            other.replace("\r\n", "\n").replace('\r', '\n').replace("\n", breaks);
            QString otherText;
            ASSERT_TRUE(LoadDocumentText(File(u"other.txt"_s, other), otherText, encoding));
            EXPECT_TRUE(SameDocumentText(lines, otherText)) << breaks;
        }
    }
}

TEST_F(DocumentTextTest, AnyChangeOfTheLinesIsADifference) {
    TEasyStrings lines;
    lines.SetText(u"<?php\necho 'Hi';\n\r\n"_s); // a file "<?php\necho 'Hi';\n" as loaded
    ASSERT_TRUE(SameDocumentText(lines, u"<?php\r\necho 'Hi';\r\n\r\n"_s));
    const QString changed[] = {
        u"<?php\necho 'hi';\n\r\n"_s,      // letter case
        u"<?php\necho 'Hi';\r\n"_s,        // the final break gone
        u"<?php\necho 'Hi';\n\n\r\n"_s,    // a line more
        u"<?php\necho 'Hi'; \n\r\n"_s,     // a blank at a line's end
        u"<?php\necho 'Hi';\n\r\nx"_s,     // text after the last break
        u"<?php\r\n"_s,                    // lines fewer
        u"\r\n"_s,                         // an empty file
        u"<?php\necho '\u00CFi';\n\r\n"_s, // another character
    };
    for (const QString& text : changed)
        EXPECT_FALSE(SameDocumentText(lines, text)) << text.toStdString();
}

TEST_F(DocumentTextTest, RecoveryCopiesLieApartInsideTheRecoveryFolder) {
    // Not in the runtime folder, which a logout empties: in the private state folder.
    const QString folder = RecoveryFolder();
    EXPECT_EQ(folder, Root.filePath(u"state/Quillmere/Corvel PHP/LWRecovery/"_s));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(Root.filePath(u"state/Quillmere/Corvel PHP"_s)).permissions() & others);
    QDir(folder).removeRecursively();
    struct {
        QString Name;
        QString Caption;
        QString Copy;
    } const cases[] = {
        {u"/srv/a/index.php"_s, u"/srv/a/index.php"_s, u"srv/a/index.php"_s},
        {u"/home/a/index.php"_s, QString(), u"home/a/index.php"_s},
        {u"*.php"_s, u"Untitled1.php"_s, u"@Untitled1.php"_s},
        {u"*.php"_s, u"a/../b"_s, u"@a_.._b"_s},
        {u"tabs.dat"_s, QString(), u"tabs.dat"_s},
        {u"FTP::MySite\\/public_html/|index.php"_s, QString(),
         u"ftp.MySite/public_html/index.php"_s},
        {u"ftp::MySite|index.php"_s, QString(), u"ftp.MySite/index.php"_s},
        // Names a server or a path could hand in never lead outside the folder.
        {u"FTP::site\\../../..|x.php"_s, QString(), u"ftp.site/x.php"_s},
        {u"FTP::site\\dir|.."_s, QString(), u"ftp.site/dir/_.."_s},
        {u"/srv/../../etc/./passwd"_s, QString(), u"srv/etc/passwd"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRecoveryFileName(c.Name, c.Caption), folder + c.Copy) << c.Name.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(GetBackupSubPath(u"/srv/web/site/index.php"_s), u"srv/web/site/"_s);
    EXPECT_EQ(GetBackupSubPath(u"index.php"_s), QString());
}

} // namespace
