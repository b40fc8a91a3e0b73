// The preview's plain rules as tables: size texts, refused addresses, zoom steps, the element
// and line at the caret and the messages pages send back.
#include "preview/previewrules.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(PreviewRules, SizeTexts) {
    const struct {
        const char* Text;
        int W, H;
    } cases[] = {
        {"1280 x 800 - Laptop", 1280, 800},
        {"1280 x 800", 1280, 800},
        {"1280x800", 0, 0},
        {"0 x 500", 0, 500},
        // Two blanks before the "-": the height part keeps a blank and does not read.
        {"1280 x 800  - Laptop", 1280, 0},
        {"", 0, 0},
        {"abc x 5", 0, 0},
        {"360 x 640 - Phone", 360, 640},
    };
    for (const auto& c : cases) {
        int w = -1, h = -1;
        ParsePreviewSize(QString::fromLatin1(c.Text), w, h);
        EXPECT_EQ(w, c.W) << c.Text;
        EXPECT_EQ(h, c.H) << c.Text;
    }
}

TEST(PreviewRules, RefusedAddresses) {
    const struct {
        const char* Url;
        bool Refused;
    } cases[] = {
        {"file:///home/u/site/page.htm", false},
        {"file:///tmp/corvel-php-0/prev0~.htm", false},
        {"file://localhost/home/u/a.htm", false},
        {"file://LOCALHOST/home/u/a.htm", false},
        {"file://server/share/x.htm", true},
        {"FILE://server/a.htm", true},
        {"http://server/a.htm", false},
        {"https://example.com/", false},
        {"about:blank", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRefusedPreviewUrl(QUrl(QString::fromLatin1(c.Url))), c.Refused) << c.Url;
}

TEST(PreviewRules, ZoomSteps) {
    const struct {
        int Step;
        const char* Status;
    } cases[] = {{-7, "Zoom 25%"},  {-6, "Zoom 33%"}, {-1, "Zoom 90%"}, {0, "Zoom 100%"},
                 {2, "Zoom 125%"},  {5, "Zoom 200%"}, {6, "Zoom 250%"}, {11, "Zoom 500%"},
                 {12, "Zoom 500%"}, {-9, "Zoom 25%"}};
    for (const auto& c : cases)
        EXPECT_EQ(PreviewZoomStatus(c.Step), QLatin1String(c.Status)) << c.Step;
}

// The editor text as the preview reads it: the lines each followed by CR LF.
QString EditorText(const QString& Text) {
    QString t = Text;
    t.replace(u'\n', QLatin1String("\r\n"));
    return t;
}

TEST(PreviewRules, ElementAtTheCaret) {
    const QString text = QStringLiteral("<html><body><p>a</p><p>b</p><P>c</P>");
    const struct {
        int Caret;
        const char* Tag;
        int Ordinal;
    } cases[] = {
        {32, "p", 3},   // in the text of the third paragraph ("<P>" counts as "p")
        {29, "p", 3},   // directly after its "<"
        {28, "p", 2},   // directly before its "<": the previous start tag
        {7, "body", 1}, // directly after the "<" of body
        {0, "", 0},     // before the first "<": none
    };
    for (const auto& c : cases) {
        QString tag;
        int ordinal = -1;
        const bool found = PreviewElementAtCaret(text, c.Caret, tag, ordinal);
        EXPECT_EQ(found, *c.Tag != 0) << c.Caret;
        EXPECT_EQ(tag, QLatin1String(c.Tag)) << c.Caret;
        EXPECT_EQ(ordinal, c.Ordinal) << c.Caret;
    }
    EXPECT_TRUE(BuildElementSyncScript(QStringLiteral("X"), QStringLiteral("p"), 3)
                    .endsWith(QLatin1String("xRayElementByXPath(\"(//p)[3]\", 2);")));
    EXPECT_TRUE(BuildElementSyncScript(QStringLiteral("X"), QStringLiteral("p"), 3)
                    .startsWith(QLatin1String("if (hideAll2) {hideAll2();}\r\nX\r\n")));
    EXPECT_EQ(BuildXRayInitScript(QStringLiteral("X")), QStringLiteral("X\r\nxRayInit(2);"));
}

TEST(PreviewRules, MarkdownLines) {
    EXPECT_EQ(MarkdownSyncLine(2, 4), 1);
    EXPECT_EQ(MarkdownSyncLine(10, 4), 7);
    EXPECT_EQ(MarkdownSyncLine(0, 0), 1);
    EXPECT_EQ(BuildMarkdownSyncCall(7, true), QStringLiteral("syncMarkdownToElement(7, true);"));
    EXPECT_EQ(BuildMarkdownSyncCall(7, false), QStringLiteral("syncMarkdownToElement(7, false);"));
    const struct {
        const char* Message;
        int FrontMatter, Lines;
        TPreviewSyncMessage Kind;
        int Line;
    } cases[] = {
        {"MD Sync:7:p", 4, 20, psmMarkdown, 10},
        {"MD Sync:abc:", 0, 20, psmMarkdown, 0}, // not a number: line 1
        {"MD Sync:3", 0, 20, psmMarkdown, -1},   // no second ":"
        {"MD Sync:0:p", 0, 20, psmMarkdown, -1},
        {"MD Sync:-2:p", 0, 20, psmMarkdown, -1},
        {"MD Sync:30:p", 0, 20, psmMarkdown, -1}, // past the last line
        {"md sync:3:", 0, 20, psmNone, -1},
        {"LW Sync:1:p", 0, 20, psmElement, -1},
        {"store_scroll:1:2", 0, 20, psmNone, -1},
    };
    for (const auto& c : cases) {
        const QString m = QString::fromLatin1(c.Message);
        EXPECT_EQ(PreviewSyncMessageKind(m), c.Kind) << c.Message;
        if (c.Kind == psmMarkdown) {
            EXPECT_EQ(MarkdownMessageLine(m, c.FrontMatter, c.Lines), c.Line) << c.Message;
        }
    }
}

TEST(PreviewRules, ElementMessages) {
    const QString text = EditorText(QStringLiteral("<div>\n<DIV class=\"x\">a</DIV>\n<p>b"));
    const int secondDiv = int(text.indexOf(QLatin1String("<DIV")));
    const int afterSecond = int(text.indexOf(u'>', secondDiv)) + 1;
    const struct {
        const char* Message;
        int Position;
    } cases[] = {
        {"LW Sync:2:DIV", afterSecond},
        {"LW Sync:1:div", 5},
        {"LW Sync:1:p", int(text.indexOf(QLatin1String("<p>"))) + 3},
        {"LW Sync:0:div", -1},
        {"LW Sync:x:div", -1},
        {"LW Sync:9:div", -1},
        {"LW Sync:2", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElementMessagePosition(QString::fromLatin1(c.Message), text), c.Position)
            << c.Message;
    // A start tag left open at the end of the text: the caret goes in front of its "<".
    const QString open = QStringLiteral("<p>a</p><p class=\"x");
    EXPECT_EQ(ElementMessagePosition(QStringLiteral("LW Sync:2:p"), open), 8);
}

TEST(PreviewRules, MarkdownScrollScriptNamesTheLine) {
    const QString s = MarkdownScrollScript(12);
    EXPECT_TRUE(s.startsWith(QLatin1String("try{(function(n){")));
    EXPECT_TRUE(s.endsWith(QLatin1String("})(12);}catch(x){}")));
}

TEST(PreviewRules, PreviewTabsByType) {
    for (int type : {1, 2, 3, 9, 10, 13, 14, 22, 23})
        EXPECT_TRUE(CanUsePreviewTabs(type)) << type;
    for (int type : {0, 4, 7, 11, 15, 18})
        EXPECT_FALSE(CanUsePreviewTabs(type)) << type;
}

} // namespace
