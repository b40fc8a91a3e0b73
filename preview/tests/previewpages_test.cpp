// The generated pages: front matter, the Markdown renderer's source lines against cmark's own
// on the CommonMark examples, the style sheet samples (escaped) and the page of the user's.
#include "language/tests/nodeoracle.h"
#include "preview/previewpages.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Lines counts the line breaks taken off the front, blank lines after the closing delimiter
// included. In the first case the opening line, the title, the delimiter and one blank line make
// 4. In the last case the closing "---" has no line break after it, so three lines count as 2.
TEST(PreviewPages, YamlFrontMatter) {
    const struct {
        const char* Text;
        int Lines;
        const char* Rest;
    } cases[] = {
        {"---\r\ntitle: x\r\n---\r\n\r\n# Head", 4, "# Head"},
        {"---\ntitle: x\n---\n# Head\n", 3, "# Head\n"},
        {"---\ntitle: x\n...\n\nText", 4, "Text"},
        {"----\ntext", 0, "----\ntext"}, // a rule, no front matter
        {"---\ntitle: x\nno end", 0, "---\ntitle: x\nno end"},
        {"---", 0, "---"},
        {"--- \nx\n---\n", 0, "--- \nx\n---\n"}, // the opening line is exactly "---"
        {"---\na: ---\n---", 2, ""},             // the delimiter starts its line
    };
    for (const auto& c : cases) {
        // Starting at -1 makes the cases that expect 0 prove that the count is also written when
        // there is no front matter.
        int lines = -1;
        EXPECT_EQ(StripYamlFrontMatter(QString::fromLatin1(c.Text), lines), QLatin1String(c.Rest))
            << c.Text;
        EXPECT_EQ(lines, c.Lines) << c.Text;
    }
}

// The (tag, line) pairs of the blocks that carry a source line, in document order.
QStringList SourceLines(const QString& Html, const QString& Attribute) {
    // The pattern stops after the digits, without a closing quote, so it reads both "3" and a
    // range such as "3:1-4:9". The attribute has to be the first one in its tag, and the blank
    // after the tag name keeps "<pre" from matching as "<p". Lists and code blocks are not among
    // the tags compared.
    const QRegularExpression tagLine(
        QStringLiteral("<(p|h[1-6]|li|blockquote) %1=\"(\\d+)").arg(Attribute));
    QStringList pairs;
    for (const QRegularExpressionMatch& m : tagLine.globalMatch(Html))
        pairs << m.captured(1) + u':' + m.captured(2);
    return pairs;
}

// Feeds Input to the program's standard input and returns what it wrote to standard output. A
// program that does not start within 5 seconds gives an empty string, and the exit code and the
// error output are not reported. Callers therefore check the result itself before they rely on it.
QString RunProgram(const QString& Program, const QStringList& Arguments, const QByteArray& Input,
                   const QString& Folder = QString()) {
    QProcess p;
    if (!Folder.isEmpty())
        p.setWorkingDirectory(Folder);
    p.start(Program, Arguments);
    if (!p.waitForStarted(5000))
        return QString();
    p.write(Input);
    // A program that reads its input to the end, as cmark does here, waits until the channel is
    // closed. Without this line the call would sit out the full 20 seconds.
    p.closeWriteChannel();
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every example of the CommonMark specification (npm commonmark-spec): the blocks carry exactly
// the start lines cmark --sourcepos gives them, and nothing else differs from cmark's HTML.
TEST(PreviewPages, MarkdownSourceLinesMatchCmark) {
    // This folder also becomes node's working directory below, and a script given with -e resolves
    // require() from there.
    const QString oracle =
        QDir(QStringLiteral(CORVEL_SOURCE_DIR "/preview/tests/oracle")).absolutePath();
    SKIP_WITHOUT_NODE_PACKAGE("commonmark-spec", oracle);
    // The specification prints tabs as the arrow U+2192, so the script turns them back into real
    // tabs. The examples come back as one JSON array of strings, which keeps their line breaks and
    // quotes intact.
    const QString json = RunProgram(
        QStringLiteral("node"),
        {QStringLiteral("-e"), QStringLiteral("process.stdout.write(JSON.stringify(require("
                                              "'commonmark-spec').tests.map(t => "
                                              "t.markdown.replace(/\\u2192/g, '\\t'))))")},
        QByteArray(), oracle);
    const QJsonArray examples = QJsonDocument::fromJson(json.toUtf8()).array();
    // Output that is empty or no JSON parses to an empty array. Without this check the loop would
    // run zero times and the test would pass.
    ASSERT_GT(examples.size(), 600) << "node or the commonmark-spec examples are missing";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("cmark")).isEmpty())
        << "cmark is missing";
    static const QRegularExpression sourcepos(QStringLiteral(" data-sourcepos=\"[^\"]*\""));
    static const QRegularExpression sourceLine(QStringLiteral(" data-source-line=\"\\d+\""));
    // One processor converts every example in turn, so anything left over from one conversion
    // would show up in a later one.
    TCommonMarkProcessorLineNumbers processor;
    int checked = 0;
    for (int i = 0; i < examples.size(); ++i) {
        const QString markdown = examples[i].toString();
        const QString cmark =
            RunProgram(QStringLiteral("cmark"), {QStringLiteral("--sourcepos")}, markdown.toUtf8());
        const QString ours = processor.process(markdown);
        QString cmarkPairs = cmark;
        // Keeps just the start line of cmark's range: "3:1-4:9" becomes "3".
        cmarkPairs.replace(QRegularExpression(QStringLiteral("data-sourcepos=\"(\\d+):[^\"]*\"")),
                           QStringLiteral("data-sourcepos=\"\\1\""));
        EXPECT_EQ(SourceLines(ours, QStringLiteral("data-source-line")),
                  SourceLines(cmarkPairs, QStringLiteral("data-sourcepos")))
            << "example " << i + 1;
        // With both attributes removed, each with its leading blank, the two outputs must be equal
        // character for character. The copies are needed because remove() changes the string it is
        // called on.
        EXPECT_EQ(QString(ours).remove(sourceLine), QString(cmark).remove(sourcepos))
            << "example " << i + 1;
        ++checked;
    }
    EXPECT_EQ(checked, examples.size());
}

// A document big enough to fill many blocks of the renderer's memory, with single blocks larger
// than one of them (a long paragraph, a long code block): converted twice on the application's
// thread (the second time from the memory the first one left) and once on another thread, it
// comes out as cmark renders it every time.
TEST(PreviewPages, LargeMarkdownRendersAlikeEveryTime) {
    QString markdown;
    for (int i = 0; i < 20000; ++i)
        markdown +=
            QStringLiteral("## Part %1\n\n- item *%1*\n- `code` [l](u%1)\n\n> q\n\n").arg(i);
    markdown += QStringLiteral("Long ") + QString(QStringLiteral("word ")).repeated(300000) +
                QStringLiteral("\n\n```\n") + QString(QStringLiteral("x\n")).repeated(200000) +
                QStringLiteral("```\n");
    QString cmark =
        RunProgram(QStringLiteral("cmark"), {QStringLiteral("--sourcepos")}, markdown.toUtf8());
    // 4 << 20 is 4,194,304 characters. An empty result from a cmark that did not start ends the
    // test here.
    ASSERT_GT(cmark.size(), 4 << 20);
    TCommonMarkProcessorLineNumbers processor;
    const QString first = processor.process(markdown);
    EXPECT_EQ(first, processor.process(markdown));
    QString other;
    // The worker writes to a local variable by reference, so join() has to come before the
    // comparison. It also means that one thread at a time uses the processor.
    std::thread worker([&] { other = processor.process(markdown); });
    worker.join();
    EXPECT_EQ(first, other);
    // Works on a copy, because the count at the end still needs the attributes in the first
    // result.
    const QString ours = QString(first).replace(
        QRegularExpression(QStringLiteral(" data-source-line=\"(\\d+)\"")), QString());
    cmark.remove(QRegularExpression(QStringLiteral(" data-sourcepos=\"[^\"]*\"")));
    // Compared as a bool, so that a mismatch prints one sentence and not two texts of several
    // megabytes.
    EXPECT_TRUE(ours == cmark) << "the rendered page differs from cmark's";
    // a heading, two items, a quote and its paragraph in each part, and the long paragraph
    EXPECT_EQ(first.count(QLatin1String("data-source-line")), 20000 * 5 + 1);
}

TEST(PreviewPages, MarkdownKeepsPagesSafe) {
    TCommonMarkProcessorLineNumbers processor;
    const QString html = processor.process(QStringLiteral(
        "<script>alert(1)</script>\n\n[x](javascript:alert(1)) <b onclick=\"x\">b</b>\n"));
    EXPECT_FALSE(html.contains(QLatin1String("<script")));
    EXPECT_FALSE(html.contains(QLatin1String("javascript:")));
    EXPECT_FALSE(html.contains(QLatin1String("onclick")));
    // The switch takes effect on the next conversion of the same processor: the tags then come out
    // without the line attribute.
    processor.IncludeLineNumbers = false;
    EXPECT_EQ(processor.process(QStringLiteral("# A\n\ntext\n")),
              QStringLiteral("<h1>A</h1>\n<p>text</p>\n"));
}

TEST(PreviewPages, MarkdownPage) {
    TMarkdownPageColors colors;
    // The lowest byte is red, so the pairs swap ends in the page: 0x00203040 becomes #403020.
    colors.Background = 0x00203040; // 0x00BBGGRR
    colors.Text = 0x000A0B0C;
    colors.Highlight = 0x00BFFFFF;
    const QString page = BuildMarkdownPreviewPage(QStringLiteral("<p>x</p>"), colors);
    EXPECT_TRUE(page.startsWith(QLatin1String("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n")));
    EXPECT_TRUE(page.contains(QLatin1String("background-color: #403020; color: #0C0B0A; }")));
    // The same text color in decimal, as rgba() takes it: 0x0C, 0x0B, 0x0A are 12, 11, 10.
    EXPECT_TRUE(page.contains(QLatin1String("rgba(12,11,10, 0.2)")));
    EXPECT_TRUE(page.contains(QLatin1String("a { color: #0366d6;")));
    EXPECT_TRUE(page.contains(
        QLatin1String(".lw-markdown-highlight { background-color: #FFFFBF !important;")));
    EXPECT_TRUE(page.endsWith(
        QLatin1String("<body class=\"lw-markdown-preview\">\r\n<p>x</p>\r\n</body>\r\n</html>")));
    // The link color follows this flag and not the background: the same dark background gave
    // #0366d6 above while the flag was unset.
    colors.Dark = true;
    EXPECT_TRUE(
        BuildMarkdownPreviewPage(QString(), colors).contains(QLatin1String("a { color: #4db8ff;")));
    EXPECT_EQ(ColorToHtmlHex(0x00112233), QStringLiteral("#332211"));
}

// The selector's own text is the content of the last element. A blank or ">" nests the elements,
// "+" puts them side by side with the first left empty. A th gets the table and row it needs
// around it, an input carries the text in its value, and body yields no element at all.
TEST(PreviewPages, SelectorSamples) {
    const QString folder = QStringLiteral("/opt/corvel/");
    const struct {
        const char* Selector;
        const char* Sample;
    } cases[] = {
        {"ul.menu > li a",
         "<ul style=\"position: static;\" class=\"menu\"><li style=\"position: static;\">"
         "<a href=\"https://example.com/\" target=\"_blank\" style=\"position: static;\">"
         "ul.menu &gt; li a</a></li></ul><br style=\"clear: both\">\r\n"},
        {"h1 + p", "<h1 style=\"position: static;\"></h1><p style=\"position: static;\">h1 + p</p>"
                   "<br style=\"clear: both\">\r\n"},
        {"th", "<table><tr><th style=\"position: static;\">th</th></tr></table>"
               "<br style=\"clear: both\">\r\n"},
        {"#main", "<div style=\"position: static;\" id=\"main\">#main</div>\r\n"
                  "<br style=\"clear: both\">\r\n"},
        {"body", "<br style=\"clear: both\">\r\n"},
        {"input.big", "<input value=\"input.big\" style=\"position: static;\" class=\"big\">"
                      "<br style=\"clear: both\">\r\n"},
    };
    for (const auto& c : cases) {
        const QString selector = QString::fromLatin1(c.Selector);
        TCSSSelectorParts parts;
        ParseCssSelector(selector, parts);
        EXPECT_EQ(BuildSelectorSample(selector, parts, 0, folder), QLatin1String(c.Sample))
            << c.Selector;
    }
    // Nothing of a selector becomes markup: text and attribute values are escaped, a name that
    // is no element name makes a div.
    TCSSSelectorParts hostile(1);
    // The parts are filled in by hand, so the result depends on BuildSelectorSample alone and not
    // on what ParseCssSelector would make of such text.
    hostile[0].TagName = QStringLiteral("img src=x onerror=alert(1)");
    hostile[0].ClassNames = {QStringLiteral("a\"b"), QStringLiteral("<i>")};
    hostile[0].ID = QStringLiteral("x' onclick='y");
    EXPECT_EQ(BuildSelectorSample(QStringLiteral("p<script>\"'"), hostile, 0, folder),
              QStringLiteral("<div style=\"position: static;\" class=\"a&quot;b &lt;i&gt;\" "
                             "id=\"x&#39; onclick=&#39;y\">p&lt;script&gt;&quot;&#39;</div>\r\n"
                             "<br style=\"clear: both\">\r\n"));
}

TEST(PreviewPages, StylesheetPages) {
    const QString page = BuildStylesheetSamplePage(
        QStringLiteral("h1, h2 { color: red }\np { content: \"</style><script>\" }"),
        QStringLiteral("/opt/corvel/"));
    EXPECT_TRUE(page.startsWith(QLatin1String(
        "<!DOCTYPE html><html><head><title>Preview</title>\r\n<style type=\"text/css\"><!--\r\n")));
    // The anchors number the selectors from 0, not the rules: "h1, h2" takes 0 and 1, and the p of
    // the second rule gets 2.
    for (const char* anchor :
         {"<a name=\"0\"></a><h1", "<a name=\"1\"></a><h2", "<a name=\"2\"></a><p"})
        EXPECT_TRUE(page.contains(QLatin1String(anchor))) << anchor;

    const QString user =
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"css/site.css\">\n"
                       "<link rel=\"stylesheet\" href=\"other.css\"></head><body></body></html>");
    // Seen from /w/index.html, css/site.css is the style sheet being previewed, so its link gives
    // way to the text passed in. The link to other.css stays. The new style element goes directly
    // before the closing head tag and so follows the remaining link, which matters because later
    // rules win at equal specificity.
    const QString injected =
        InjectStylesheetIntoPage(user, QStringLiteral("/w/index.html"), QStringLiteral("p{}"),
                                 QStringLiteral("/w/css/site.css"));
    EXPECT_EQ(injected, QStringLiteral("<html><head>\n<link rel=\"stylesheet\" href=\"other.css\">"
                                       "<style type=\"text/css\"><!--\r\np{}\r\n--></style>"
                                       "</head><body></body></html>"));
    // Without a closing head tag: no style element, the link still goes.
    EXPECT_EQ(InjectStylesheetIntoPage(QStringLiteral("<link rel=stylesheet href=\"a.css\"><p>"),
                                       QStringLiteral("/w/i.htm"), QStringLiteral("p{}"),
                                       QStringLiteral("/w/a.css")),
              QStringLiteral("<p>"));
}

} // namespace
