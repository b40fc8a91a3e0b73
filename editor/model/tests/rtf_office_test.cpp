// The RTF reader on RTF that a real word processor writes: each source document of
// tests/fixtures/rtf is converted by the office suite, at run time, to RTF and to plain text;
// the reader's paragraphs must be the plain-text export's lines.
#include "editor/model/easyrtfimport.h"

#include "editor/model/tests/rtfrecorder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Fixture(const QString& Name) {
    return QDir(QStringLiteral(CORVEL_TEST_DATA "/rtf")).absoluteFilePath(Name);
}

// One profile for every conversion of the run: the office suite's first start in a fresh
// profile takes most of its time.
const QTemporaryDir& Profile() {
    static const QTemporaryDir dir;
    return dir;
}

// Converts Source into Folder with the office suite's headless converter; Filter is its
// "--convert-to" argument. A private profile and home keep it away from the user's own.
bool Convert(const QString& Office, const QTemporaryDir& Work, const QString& Source,
             const QString& Filter, QString* Error) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir(Profile().path()).mkpath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), Profile().filePath(QStringLiteral("home")));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Office, {QStringLiteral("-env:UserInstallation=file://") +
                         Profile().filePath(QStringLiteral("profile")),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), Filter,
                     QStringLiteral("--outdir"), Work.filePath(QStringLiteral("out")), Source});
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        *Error = QStringLiteral("the converter did not finish");
        return false;
    }
    *Error = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class RtfFromOffice : public testing::TestWithParam<const char*> {};

} // namespace

TEST_P(RtfFromOffice, ParagraphsMatchThePlainTextExport) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui)";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString source = Fixture(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(QFileInfo::exists(source)) << source.toStdString();
    QString error;
    ASSERT_TRUE(Convert(office, work, source, QStringLiteral("rtf:Rich Text Format"), &error))
        << error.toStdString();
    ASSERT_TRUE(Convert(office, work, source, QStringLiteral("txt:Text"), &error))
        << error.toStdString();
    const QString base =
        work.filePath(QStringLiteral("out/") + QFileInfo(source).completeBaseName());
    QFile rtf(base + QStringLiteral(".rtf"));
    QFile txt(base + QStringLiteral(".txt"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly)) << rtf.fileName().toStdString();
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << txt.fileName().toStdString();

    // RTF is 7-bit text; any byte above it stands for itself.
    const QString rtfText = QString::fromLatin1(rtf.readAll());
    TEasyRtfImporter reader;
    EXPECT_TRUE([&] {
        QByteArray utf16(reinterpret_cast<const char*>(rtfText.utf16()), rtfText.size() * 2);
        QBuffer buffer(&utf16);
        buffer.open(QIODevice::ReadOnly);
        return reader.IsValidStream(buffer);
    }());
    TRtfRecorder rec;
    rec.Attach(reader);
    reader.ParseString(rtfText);
    int listItems = 0;
    EXPECT_EQ(rec.PlainTextLines(&listItems),
              TRtfRecorder::PlainTextLines(QString::fromUtf8(txt.readAll())));
    EXPECT_GE(listItems, 2);
    EXPECT_GE(reader.FontTable().size(), 2u);
    EXPECT_GE(reader.ColorTable().size(), 2);
    // A table was read as rows with their cells.
    bool row = false;
    for (const TRtfCall& c : rec.Calls)
        row = row || (c.Kind == TRtfCall::Break && c.IsRow && c.CellWidths.size() == 2);
    EXPECT_TRUE(row);
    // The pictures of this word processor come as PNG and as a metafile, neither of which this
    // reader shows; they must leave no trace in the text.
    for (const TRtfCall& c : rec.Calls)
        EXPECT_NE(c.Kind, TRtfCall::Picture);
}

INSTANTIATE_TEST_SUITE_P(Documents, RtfFromOffice,
                         testing::Values("writer-sample.html", "writer-styles.fodt"));

// The styles of writer-styles.fodt arrive as attributes and paragraph formats.
TEST(RtfFromOfficeStyles, AttributesAndParagraphs) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui)";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QString error;
    ASSERT_TRUE(Convert(office, work, Fixture(QStringLiteral("writer-styles.fodt")),
                        QStringLiteral("rtf:Rich Text Format"), &error))
        << error.toStdString();
    QFile rtf(work.filePath(QStringLiteral("out/writer-styles.rtf")));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    TEasyRtfImporter reader;
    TRtfRecorder rec;
    rec.Attach(reader);
    reader.ParseString(QString::fromLatin1(rtf.readAll()));

    auto run = [&](const QString& Text) -> const TRtfCall* {
        for (const TRtfCall& c : rec.Calls)
            if (c.Kind == TRtfCall::Text && c.S.contains(Text))
                return &c;
        return nullptr;
    };
    const TRtfCall* mono = run(QStringLiteral("blue monospace"));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->Name, QStringLiteral("Liberation Mono"));
    EXPECT_EQ(mono->Size, 9);
    EXPECT_EQ(mono->Color, 0xFF0000); // blue as 0x00BBGGRR
    const TRtfCall* bold = run(QStringLiteral("bold italic"));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->Style & (fsBold | fsItalic), fsBold | fsItalic);
    const TRtfCall* struck = run(QStringLiteral("struck"));
    ASSERT_NE(struck, nullptr);
    EXPECT_TRUE(struck->Style & fsStrikeOut);
    EXPECT_EQ(struck->Size, 14);
    EXPECT_EQ(struck->Name, QStringLiteral("Liberation Sans"));
    const TRtfCall* greek = run(QString::fromUtf8("\xce\x95\xce\xbb\xce\xbb"));
    EXPECT_NE(greek, nullptr) << "characters beyond Latin-1 through \\u";
    EXPECT_NE(run(QString::fromUtf8("\xf0\x9f\x98\x80")), nullptr) << "a pair of \\u halves";
    EXPECT_NE(run(QStringLiteral("{like this} and a backslash \\ too")), nullptr);

    bool right = false;
    bool hanging = false;
    for (const TRtfCall& c : rec.Calls) {
        if (c.Kind != TRtfCall::Break || c.IsRow)
            continue;
        right = right || c.Alignment == algRight;
        hanging = hanging || (c.LeftIndent == 96 && c.FirstIndent == -24);
    }
    EXPECT_TRUE(right);
    EXPECT_TRUE(hanging) << "one inch left, a quarter inch back";
}
