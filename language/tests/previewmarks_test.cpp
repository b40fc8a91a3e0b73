#include "language/previewmarks.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// "{n}" stands for the marker of position n ending in ">", "{n/}" for its "/>" form, "{A}" for
// the anchor id.
QString Expand(const char* Pattern) {
    QString s = QString::fromUtf8(Pattern);
    static const QRegularExpression marker(QStringLiteral("\\{(\\d+)(/?)\\}"));
    s.replace(marker, QStringLiteral(" quillmereedpos=\"\\1\" \\2>"));
    s.replace(QLatin1String("{A}"), QLatin1String(" id=\"quillmereedposID\" >"));
    return s;
}

QString ReadFixture(const char* Name) {
    QFile f(QStringLiteral(CORVEL_TEST_DATA "/") + QLatin1String(Name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(PreviewMarks, StartTagsGetTheirPosition) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        // Closing tags get nothing; the text after the last marked tag is kept.
        {"<p>a</p>", "<p{1}a</p>"},
        {"<a><b>", "<a{1}<b{4}"},
        {"<div class='a'>x", "<div class='a'{1}x"},
        {"<img src=x/>", "<img src=x{1/}"},
        // The page's frame and br stay unmarked, in any letter case.
        {"<html><head><title>t</title></head><body>x<br><BR></body></html>",
         "<html><head><title>t</title></head><body{36}x<br><BR></body></html>"},
        {"<HTML><noframes>n</noframes>", "<HTML><noframes>n</noframes>"},
        // Declarations and comments keep their text; a tag right after a comment is marked.
        {"<!DOCTYPE html>\n<p>", "<!DOCTYPE html>\n<p{17}"},
        {"<!-- c --><b>", "<!-- c --><b{11}"},
        {"<!-- <p> -->x", "<!-- <p> -->x"},
        {"<![CDATA[ a ]]><i>", "<![CDATA[ a ]]><i{16}"},
        {"<a href=x->", "<a href=x->"},
        // Server code is passed over.
        {"<?php echo '<b>'; ?><i>", "<?php echo '<b>'; ?><i{21}"},
        // Positions count UTF-16 code units.
        {"\xF0\x9F\x98\x80<p>", "\xF0\x9F\x98\x80<p{3}"},
        // A tag left open at the end ends the marking; the rest is kept as it is.
        {"<p>a</p><div class=x", "<p{1}a</p><div class=x"},
        {"<b>x<i", "<b{1}x<i"},
        {"a < b", "a < b"},
        {"text", "text"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertEditPosMarker(QString::fromUtf8(c.Text)), Expand(c.Expected)) << c.Text;
}

// Taking the markers out gives the text back, and each marker sits in the tag that starts at
// the "<" its value names, in place of that tag's ">" or "/>".
TEST(PreviewMarks, MarkersPointAtTheirTags) {
    QStringList texts{ReadFixture("defs_page.html")};
    ASSERT_FALSE(texts[0].isEmpty());
    texts << QStringLiteral("<a><b><c/></b></a>") << QStringLiteral("x<p>\r\n<p\n class=a>");
    static const QRegularExpression marker(QStringLiteral(" quillmereedpos=\"(\\d+)\" "));
    for (const QString& text : texts) {
        const QString marked = InsertEditPosMarker(text);
        QString unmarked;
        qsizetype copied = 0;
        int markers = 0;
        for (const QRegularExpressionMatch& m : marker.globalMatch(marked)) {
            unmarked += QStringView(marked).mid(copied, m.capturedStart() - copied);
            copied = m.capturedEnd();
            const qsizetype at = unmarked.size(); // where it stands in the text: ">" or "/>"
            const int value = m.captured(1).toInt();
            ASSERT_GE(value, 1);
            ASSERT_LE(value, text.size());
            EXPECT_EQ(text[value - 1], u'<') << "marker " << value;
            EXPECT_TRUE(QStringView(text).mid(at).startsWith(u'>') ||
                        QStringView(text).mid(at).startsWith(u"/>"))
                << "marker " << value;
            EXPECT_FALSE(QStringView(text).mid(value, at - value).contains(u'>'))
                << "marker " << value << " is not in its tag";
            ++markers;
        }
        unmarked += QStringView(marked).mid(copied);
        EXPECT_EQ(unmarked, text);
        EXPECT_GT(markers, 0);
    }
}

TEST(PreviewMarks, MarkedPageKeepsItsDoctypeAndComments) {
    const QString marked = InsertEditPosMarker(ReadFixture("defs_page.html"));
    EXPECT_TRUE(marked.startsWith(QLatin1String("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n")));
    EXPECT_TRUE(marked.contains(QLatin1String("<!-- a comment with <b>bold</b> inside -->")));
    EXPECT_TRUE(marked.contains(QLatin1String("<div id=\"top\" quillmereedpos=")));
    EXPECT_TRUE(marked.contains(QLatin1String("<circle r=\"1\" quillmereedpos=")));
}

TEST(PreviewMarks, AnchorAtTheElementAroundTheCaret) {
    const struct {
        const char* Text; // "|" marks the caret
        bool Found;
        const char* Id;
        bool Inserted;
        const char* Expected;
    } cases[] = {
        // In a start tag: that element, with its own id or the anchor.
        {"<div i|d='x'>ab</div>", true, "x", false, "<div id='x'>ab</div>"},
        {"<sec|tion class=a>x", true, "quillmereedposID", true, "<section class=a{A}x"},
        {"<p>a</p><di|v>", true, "quillmereedposID", true, "<p>a</p><div{A}"},
        // In text: the nearest start tag still open before the caret.
        {"<div><p>a|b</p></div>", true, "quillmereedposID", true, "<div><p{A}ab</p></div>"},
        {"<div id=\"main\"><p>x</p>|</div>", true, "main", false,
         "<div id=\"main\"><p>x</p></div>"},
        {"<p>ab</|p>", true, "quillmereedposID", true, "<p{A}ab</p>"},
        // br and self-closing tags hold nothing; a plain img or input counts as open.
        {"<div><br><img src=a/>text|", true, "quillmereedposID", true,
         "<div{A}<br><img src=a/>text"},
        {"<div><img src=a>x|", true, "quillmereedposID", true, "<div><img src=a{A}x"},
        // Comments and declarations are passed over.
        {"<section><!-- <p> -->|x", true, "quillmereedposID", true, "<section{A}<!-- <p> -->x"},
        // A tag left open at the caret: the element before it.
        {"<div><p cla|ss=a", true, "quillmereedposID", true, "<div{A}<p class=a"},
        // No element around the caret.
        {"|<p>ab</p>", false, "", true, "<p>ab</p>"},
        {"ab|<p>", false, "", true, "ab<p>"},
        {"<p>a</p>|", false, "", true, "<p>a</p>"},
        {"<!DOCTYPE html>|", false, "", true, "<!DOCTYPE html>"},
        {"|", false, "", true, ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.Text);
        const int pos = int(text.indexOf(u'|'));
        text.remove(pos, 1);
        QString id = QStringLiteral("stale");
        bool inserted = false;
        EXPECT_EQ(InsertEditPosAnchor(text, pos, id, inserted), c.Found) << c.Text;
        EXPECT_EQ(id, QString::fromUtf8(c.Id)) << c.Text;
        EXPECT_EQ(inserted, c.Inserted) << c.Text;
        EXPECT_EQ(text, Expand(c.Expected)) << c.Text;
    }
}

TEST(PreviewMarks, ProtocolRelativeAddressesGetTheScheme) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"<img src='//cdn/x.png'>", "<img src='https://cdn/x.png'>"},
        {"<a href=\"//h/p\">x</a>", "<a href=\"https://h/p\">x</a>"},
        // Several in one tag and in later tags, each once.
        {"<link href='//a' x src=\"//b\"><img src='//c'>",
         "<link href='https://a' x src=\"https://b\"><img src='https://c'>"},
        // In text content after a closed tag, or before any tag: left alone.
        {"<p>see href='//x'</p>", "<p>see href='//x'</p>"},
        {"src='//x' <b>", "src='//x' <b>"},
        // Only the exact lower-case openings without blanks count.
        {"<img SRC='//x'>", "<img SRC='//x'>"},
        {"<img src = '//x'>", "<img src = '//x'>"},
        // Absolute and relative addresses stay.
        {"<img src='https://x'><img src='/x'>", "<img src='https://x'><img src='/x'>"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixProtocolRelativeUrls(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected))
            << c.Text;
}

} // namespace
