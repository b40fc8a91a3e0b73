// The RTF of the formatted export as real programs read it: the office suite's converter
// (soffice, headless) and unrtf give back the document's text, Unicode beyond the 16-bit plane
// and the characters RTF escapes included (unrtf's plain text shows a question mark for each
// escape), and unrtf's HTML shows the colours of highlighted PHP. Each program missing skips its
// tests with a message.
#include "editor/view/easyeditor.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Text that RTF must escape, every kind of character above 127, a tab and blank lines.
QString SampleText() {
    return QString::fromUtf8("<?php\n"
                             "// braces { } and a backslash \\ in a comment\n"
                             "$price = '\xE2\x82\xAC 12';\t// caf\xC3\xA9, na\xC3\xAF"
                             "ve\n"
                             "\n"
                             "echo \"\xE6\xBC\xA2\xE5\xAD\x97 \xD0\x9F\xD1\x80\xD0\xB8 "
                             "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E\";\n"
                             "function f($a) { return $a['k'] ?? null; }\n"
                             "?>");
}

// A control showing Text with the PHP highlighter in colours of the test's choosing.
struct THighlighted {
    TEasyEditorParser Parser;
    TEasyEdit Edit;
    explicit THighlighted(const QString& Text) {
        Edit.Lines().SetText(Text);
        EXPECT_TRUE(SchemeDumpLoad(
            Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
        const struct {
            const char* Name;
            quint32 Color;
        } styles[] = {{"tphpresword", 0x0000C0},
                      {"tphpvar", 0xC00000},
                      {"tphpstring", 0x008000},
                      {"tphpcomment", 0x808080}};
        for (const auto& s : styles) {
            const int k = Parser.Styles().IndexOfName(QString::fromLatin1(s.Name));
            EXPECT_GE(k, 0) << s.Name;
            if (k < 0)
                continue;
            Parser.Styles().Items(k)->SetFontColor(EasyRgbHex(s.Color));
            Parser.Styles().Items(k)->SetColor(EasyRgbHex(0xFFFFFF));
        }
        Edit.SetColor(EasyRgbHex(0xFFFFFF));
        Edit.SetParser(&Parser);
    }
    ~THighlighted() { Edit.SetParser(nullptr); }
};

struct TRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

TRun Run(const QString& Program, const QStringList& Args, const QProcessEnvironment& Env,
         int TimeoutMs) {
    TRun r;
    QProcess p;
    p.setProcessEnvironment(Env);
    p.start(Program, Args);
    if (!p.waitForStarted(10000))
        return r;
    if (!p.waitForFinished(TimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.ExitCode = p.exitCode();
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// Line breaks as LF, a tab (which the readers write as one or more blanks of some kind) as one
// blank, and no blanks at line ends or after the last line: the readers differ in those, not in
// the text.
QString Normalised(QString S) {
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (S.startsWith(QChar(0xFEFF)))
        S.remove(0, 1);
    static const QRegularExpression blanks(QStringLiteral("[\\t\\x{2006}\\x{00A0} ]*[\\t\\x{2006}]"
                                                          "[\\t\\x{2006}\\x{00A0} ]*"));
    S.replace(blanks, QStringLiteral(" "));
    QStringList lines = S.split(QLatin1Char('\n'));
    for (QString& l : lines) {
        while (!l.isEmpty() && (l.back() == u' ' || l.back() == u'\t'))
            l.chop(1);
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// The text the office suite's converter makes of an RTF file; empty when it failed.
QString OfficeText(const QString& Rtf, QTemporaryDir& Dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A profile of its own: no other instance, no dialogs, nothing left in the user's home.
    env.insert(QStringLiteral("HOME"), Dir.filePath(QStringLiteral("home")));
    QDir().mkpath(Dir.filePath(QStringLiteral("home")));
    const QString out = Dir.filePath(QStringLiteral("office"));
    const TRun r = Run(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + Dir.filePath(QStringLiteral("profile")),
         QStringLiteral("--headless"), QStringLiteral("--norestore"),
         QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
         QStringLiteral("--outdir"), out, Rtf},
        env, 240000);
    QFile f(out + QLatin1Char('/') + QFileInfo(Rtf).completeBaseName() + QStringLiteral(".txt"));
    if (r.ExitCode != 0 || !f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "soffice failed: " << r.ExitCode << " " << r.Err.constData();
        return QString();
    }
    return QString::fromUtf8(f.readAll());
}

// unrtf's output in one of its modes (its comment header left out of the text).
QString UnrtfOutput(const QString& Rtf, const QString& Mode) {
    const TRun r =
        Run(QStringLiteral("unrtf"), {Mode, Rtf}, QProcessEnvironment::systemEnvironment(), 60000);
    if (r.ExitCode != 0) {
        ADD_FAILURE() << "unrtf failed: " << r.ExitCode << " " << r.Err.constData();
        return QString();
    }
    QString s = QString::fromUtf8(r.Out);
    if (Mode == QLatin1String("--text")) {
        // The header is a block of "###" lines and a separator line.
        const qsizetype sep = s.indexOf(QStringLiteral("-----------------\n"));
        if (sep >= 0)
            s = s.mid(sep + 18);
    }
    return s;
}

bool HaveProgram(const char* Name) {
    if (!QStandardPaths::findExecutable(QString::fromLatin1(Name)).isEmpty())
        return true;
    return false;
}

QString SaveRtf(TCustomEasyEdit& E, QTemporaryDir& Dir, const char* Name) {
    const QString file = Dir.filePath(QString::fromLatin1(Name));
    QString error;
    EXPECT_TRUE(E.SaveToFmtFile(file, EasyExporterClass<TEasyRtfExporter>(), &error))
        << qPrintable(error);
    return file;
}

} // namespace

TEST(EasyExportRtfReaders, OfficeSuiteAndUnrtfReadTheDocumentsText) {
    if (!HaveProgram("soffice") || !HaveProgram("unrtf"))
        GTEST_SKIP() << "soffice or unrtf is not installed (libreoffice-writer-nogui, unrtf)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    THighlighted h(SampleText());
    const QString rtf = SaveRtf(h.Edit, dir, "sample.rtf");
    const std::string expected = Normalised(SampleText()).toStdString();
    EXPECT_EQ(Normalised(OfficeText(rtf, dir)).toStdString(), expected);
    // Its plain text has one question mark for each escape it cannot show: one per UTF-16 unit.
    QString ascii = SampleText();
    for (QChar& c : ascii)
        if (c.unicode() > 127)
            c = QLatin1Char('?');
    EXPECT_EQ(Normalised(UnrtfOutput(rtf, QStringLiteral("--text"))).toStdString(),
              Normalised(ascii).toStdString());
}

TEST(EasyExportRtfReaders, UnrtfShowsTheColoursOfHighlightedPhp) {
    if (!HaveProgram("unrtf"))
        GTEST_SKIP() << "unrtf is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    THighlighted h(QStringLiteral("<?php\n// note\necho $name;\n?>"));
    const QString html = UnrtfOutput(SaveRtf(h.Edit, dir, "colours.rtf"), QStringLiteral("--html"));
    // Each word in the colour its style gave it.
    const struct {
        const char* Word;
        const char* Color;
    } words[] = {{"echo", "#0000c0"}, {"$name", "#c00000"}, {"// note", "#808080"}};
    for (const auto& w : words) {
        const QRegularExpression re(
            QStringLiteral("<font color=\"%1\">[^<]*%2")
                .arg(QString::fromLatin1(w.Color),
                     QRegularExpression::escape(QString::fromLatin1(w.Word))),
            QRegularExpression::CaseInsensitiveOption);
        EXPECT_TRUE(re.match(html).hasMatch()) << w.Word << "\n" << qPrintable(html);
    }
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
