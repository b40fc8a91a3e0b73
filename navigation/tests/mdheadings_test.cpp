// The Markdown heading scanner of the Code Explorer: its line rules as a table, and plain ATX,
// setext and fenced documents checked against cmark (Debian's cmark, "--to xml --sourcepos").
#include "navigation/explorerloaders.h"
#include "navigation/tests/navigationtesting.h"

#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// "level:text@line" per heading, lines from 1.
QString Describe(const QString& Text) {
    TMdHeadings headings;
    ParseMarkdownHeadings(Text, headings);
    QStringList out;
    for (const TMdHeading& h : headings) {
        int line = 1;
        for (int i = 0; i < h.Start; ++i)
            if (Text[i] == u'\n' ||
                (Text[i] == u'\r' && (i + 1 >= Text.size() || Text[i + 1] != u'\n')))
                ++line;
        out << QStringLiteral("%1:%2@%3").arg(h.Level).arg(h.Text).arg(line);
    }
    return out.join(u' ');
}

// The same from cmark's XML of the text.
QString DescribeWithCmark(const QString& Text, QString& Error) {
    QProcess cmark;
    cmark.start(QStringLiteral("cmark"),
                {QStringLiteral("--to"), QStringLiteral("xml"), QStringLiteral("--sourcepos")});
    if (!cmark.waitForStarted(5000)) {
        Error = QStringLiteral("cmark did not start");
        return QString();
    }
    cmark.write(Text.toUtf8());
    cmark.closeWriteChannel();
    cmark.waitForFinished(10000);
    QXmlStreamReader xml(cmark.readAllStandardOutput());
    QStringList out;
    int depth = 0;
    QString level, line, text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("heading")) {
            depth = 1;
            level = xml.attributes().value(QLatin1String("level")).toString();
            line =
                xml.attributes().value(QLatin1String("sourcepos")).toString().section(u':', 0, 0);
            text.clear();
        } else if (depth > 0 && xml.isCharacters()) {
            text += xml.text();
        } else if (depth > 0 && xml.isEndElement() && xml.name() == QLatin1String("heading")) {
            depth = 0;
            out << level + u':' + text.trimmed() + u'@' + line;
        }
    }
    return out.join(u' ');
}

} // namespace

TEST(MarkdownHeadings, LineRules) {
    const struct {
        const char* Name;
        const char* Text;
        const char* Headings;
    } cases[] = {
        {"atx levels", "# One\n###### Six\n", "1:One@1 6:Six@2"},
        {"seven marks are text", "####### Seven\n", ""},
        {"no blank after the marks", "#tag\n", ""},
        {"closing marks after a blank", "## Setup ##\n", "2:Setup@1"},
        {"closing marks glued to the text stay", "## C#\n", "2:C#@1"},
        {"only marks", "### ###\n", "3:###@1"},
        {"empty heading", "#\n", "1:#@1"},
        {"indent of three", "   # In\n", "1:In@1"},
        {"indent of four is text", "    # Code\n", ""},
        {"tab after the marks", "#\tTab\n", "1:Tab@1"},
        {"setext levels", "Title\n=====\nSub\n---\n", "1:Title@1 2:Sub@3"},
        {"underline with trailing blanks", "Title\n===  \n", "1:Title@1"},
        {"underline after a blank line", "\n===\n", ""},
        {"underline without text above", "---\nx\n", ""},
        {"only the line directly above counts", "one\ntwo\n---\n", "2:two@2"},
        {"mixed underline is text", "Title\n=-=\n", ""},
        {"front matter", "---\n# no\ntitle: x\n---\n# Yes\n", "1:Yes@5"},
        {"front matter closed by dots", "---\n# no\n...\n# Yes\n", "1:Yes@4"},
        {"front matter never closed", "---\n# Yes\n", "1:Yes@2"},
        {"fence", "```\n# no\n```\n# Yes\n", "1:Yes@4"},
        {"fence closed only by its own character", "~~~\n```\n# no\n~~~\n# Yes\n", "1:Yes@5"},
        {"fence left open", "```\n# no\n", ""},
        {"CR LF", "# A\r\nB\r\n-\r\n", "1:A@1 2:B@2"},
        {"CR", "# A\rB\r=\r", "1:A@1 1:B@2"},
        {"no final break", "# End", "1:End@1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Describe(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Headings));
    }
}

// Where the scanner's line rules and CommonMark agree: plain ATX, setext and fenced documents.
// Where the scanner deliberately differs, not compared: a setext heading whose text runs over
// several lines (only the line above the underline is taken), and headings inside block quotes
// and list items (their markers make the line plain text).
TEST(MarkdownHeadings, AgreeWithCmark) {
    if (QStandardPaths::findExecutable(QStringLiteral("cmark")).isEmpty())
        FAIL() << "cmark is not installed (scripts/install-deps.sh installs it)";
    const char* const documents[] = {
        "# One\n\nText.\n\n## Two ##\n\n### Three\n#### Four\n##### Five\n###### Six\n",
        "Title\n=====\n\nPara.\n\nSub title\n---------\n\nMore.\n",
        "# Before\n\n```\n# inside\n```\n\n~~~\n## inside too\n~~~\n\n## After\n",
        "   # Indented three\n\n#\tTab separated\n\n## Closed ###   \n",
        "Intro\n\n####### not a heading\n\n#hashtag\n\n# Real\n",
        "A\n===\nB\n---\n# C\n```js\nx\n```\nD\n=\n",
    };
    for (const char* doc : documents) {
        const QString text = QString::fromUtf8(doc);
        SCOPED_TRACE(doc);
        QString error;
        const QString expected = DescribeWithCmark(text, error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(Describe(text), expected);
    }
}
