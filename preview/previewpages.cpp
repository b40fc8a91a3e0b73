#include "preview/previewpages.h"

#include "language/markuptags.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cmark.h>

#include <cstdlib>
#include <memory>

// ---- Markdown -----------------------------------------------------------------------------------

namespace {
bool IsBreak(QChar C) {
    return C == u'\n' || C == u'\r';
}
} // namespace

QString StripYamlFrontMatter(const QString& Text, int& Lines) {
    Lines = 0;
    const int n = int(Text.size());
    if (n <= 3 || !Text.startsWith(QLatin1String("---")) || !IsBreak(Text[3]))
        return Text;
    // 0-based from here: the first line after the opening one.
    int p = 3;
    while (p < n && IsBreak(Text[p]))
        ++p;
    for (; p <= n - 3; ++p) {
        if (p > 0 && !IsBreak(Text[p - 1]))
            continue;
        const QStringView three = QStringView(Text).mid(p, 3);
        if (three != u"---" && three != u"...")
            continue;
        if (p + 3 < n && !IsBreak(Text[p + 3]))
            continue;
        int end = p + 3;
        Lines = int(QStringView(Text).left(end).count(u'\n'));
        while (end < n && IsBreak(Text[end])) {
            if (Text[end] == u'\n')
                ++Lines;
            ++end;
        }
        return Text.mid(end);
    }
    return Text;
}

namespace {
// The blocks whose start tag names their source line.
bool TakesSourceLine(QByteArrayView Tag) {
    if (Tag == "p" || Tag == "li" || Tag == "blockquote")
        return true;
    return Tag.size() == 2 && Tag[0] == 'h' && Tag[1] >= '1' && Tag[1] <= '6';
}

// cmark's HTML with source positions: data-sourcepos="L:C-L:C" on block start tags only. Raw
// HTML is never passed through here (it is replaced by a comment) and text has its quotes
// escaped, so the attribute occurs in the renderer's own tags alone. It becomes
// data-source-line="L" on the five blocks and goes from every other tag.
QString RewriteSourcePositions(const QByteArray& Html) {
    static const QByteArray attr = QByteArrayLiteral(" data-sourcepos=\"");
    QByteArray out;
    out.reserve(Html.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Html.indexOf(attr, from);
        if (at < 0)
            break;
        // The tag name: back to its "<".
        const qsizetype lt = Html.lastIndexOf('<', at);
        const QByteArrayView tag =
            lt < 0 ? QByteArrayView() : QByteArrayView(Html).sliced(lt + 1, at - lt - 1);
        out.append(Html.constData() + from, at - from);
        const qsizetype valueStart = at + attr.size();
        const qsizetype quote = Html.indexOf('"', valueStart);
        if (quote < 0) {
            from = at;
            break;
        }
        if (TakesSourceLine(tag)) {
            const QByteArray value = Html.mid(valueStart, quote - valueStart);
            const qsizetype colon = value.indexOf(':');
            out.append(" data-source-line=\"");
            out.append(colon < 0 ? value : value.left(colon));
            out.append('"');
        }
        from = quote + 1;
    }
    out.append(Html.constData() + from, Html.size() - from);
    return QString::fromUtf8(out);
}
} // namespace

QString TCommonMarkProcessorLineNumbers::process(const QString& Markdown) const {
    int options = CMARK_OPT_DEFAULT;
    if (IncludeLineNumbers)
        options |= CMARK_OPT_SOURCEPOS;
    if (AllowUnsafe)
        options |= CMARK_OPT_UNSAFE;
    const QByteArray source = Markdown.toUtf8();
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(source.constData(), std::size_t(source.size()), options),
        &cmark_node_free);
    if (!document)
        return QString();
    std::unique_ptr<char, decltype(&std::free)> html(cmark_render_html(document.get(), options),
                                                     &std::free);
    if (!html)
        return QString();
    const QByteArray bytes(html.get());
    return IncludeLineNumbers ? RewriteSourcePositions(bytes) : QString::fromUtf8(bytes);
}

QString ColorToHtmlHex(int Color) {
    const uint c = uint(Color);
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString BuildMarkdownPreviewPage(const QString& Html, const TMarkdownPageColors& Colors) {
    const QString bg = ColorToHtmlHex(Colors.Background);
    const QString fg = ColorToHtmlHex(Colors.Text);
    const uint t = uint(Colors.Text);
    const QString rgb =
        QStringLiteral("%1,%2,%3").arg(t & 0xFF).arg((t >> 8) & 0xFF).arg((t >> 16) & 0xFF);
    const QString link = Colors.Dark ? QStringLiteral("#4db8ff") : QStringLiteral("#0366d6");
    const QString hl = ColorToHtmlHex(Colors.Highlight);
    const QStringList rows = {
        QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                       "<title>Markdown Preview</title>\r\n<style>\r\nbody { font-family: "
                       "-apple-system, BlinkMacSystemFont, \"Segoe UI\", Helvetica, Arial, "
                       "sans-serif; font-size: 16px; line-height: 1.6; padding: 20px; "
                       "max-width: 900px; margin: 0 auto; background-color: ") +
            bg + QStringLiteral("; color: ") + fg + QStringLiteral("; }"),
        QStringLiteral("h1, h2, h3, h4, h5, h6 { margin-top: 24px; margin-bottom: 16px; "
                       "font-weight: 600; }"),
        QStringLiteral("h1 { font-size: 2em; border-bottom: 1px solid rgba(%1, 0.2); "
                       "padding-bottom: .3em; }")
            .arg(rgb),
        QStringLiteral("h2 { font-size: 1.5em; border-bottom: 1px solid rgba(%1, 0.2); "
                       "padding-bottom: .3em; }")
            .arg(rgb),
        QStringLiteral("h3 { font-size: 1.25em; }"),
        QStringLiteral("code { background-color: rgba(%1, 0.07); padding: 0.2em 0.4em; "
                       "border-radius: 3px; font-family: Consolas, \"Courier New\", monospace; "
                       "font-size: 85%; }")
            .arg(rgb),
        QStringLiteral("pre { background-color: rgba(%1, 0.05); padding: 16px; overflow: auto; "
                       "border-radius: 3px; }")
            .arg(rgb),
        QStringLiteral("pre code { background-color: transparent; padding: 0; }"),
        QStringLiteral("blockquote { padding: 0 1em; color: rgba(%1, 0.7); border-left: 0.25em "
                       "solid rgba(%1, 0.3); margin: 0; }")
            .arg(rgb),
        QStringLiteral("table { border-collapse: collapse; width: 100%; }"),
        QStringLiteral("table, th, td { border: 1px solid rgba(%1, 0.2); }").arg(rgb),
        QStringLiteral("th, td { padding: 6px 13px; }"),
        QStringLiteral("th { background-color: rgba(%1, 0.05); font-weight: 600; }").arg(rgb),
        QStringLiteral("tr:nth-child(even) { background-color: rgba(%1, 0.03); }").arg(rgb),
        QStringLiteral("ul, ol { padding-left: 2em; }"),
        QStringLiteral("a { color: ") + link + QStringLiteral("; text-decoration: none; }"),
        QStringLiteral("a:hover { text-decoration: underline; }"),
        QStringLiteral("img { max-width: 100%; }"),
        QStringLiteral("hr { height: 0.25em; padding: 0; margin: 24px 0; background-color: "
                       "rgba(%1, 0.2); border: 0; }")
            .arg(rgb),
        QStringLiteral(".lw-markdown-highlight { background-color: ") + hl +
            QStringLiteral(" !important; transition: background-color 0.3s ease; }"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body class=\"lw-markdown-preview\">"),
        Html,
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    };
    return rows.join(QStringLiteral("\r\n"));
}

// ---- style sheets -------------------------------------------------------------------------------

namespace {
// Text for an element's content or an attribute value: nothing in it is markup.
QString Escaped(const QString& Text) {
    QString s = Text.toHtmlEscaped();
    s.replace(u'\'', QLatin1String("&#39;"));
    return s;
}

// An element name a page may hold: a letter, then letters, digits and hyphens.
bool IsValidTagName(const QString& Name) {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
    return valid.match(Name).hasMatch();
}
} // namespace

QString BuildSelectorSample(const QString& SelectorText, const TCSSSelectorParts& Parts, int Depth,
                            const QString& ProgramFolder) {
    QString result;
    if (Depth >= 0 && Depth < int(Parts.size())) {
        const TCSSSelectorPart& part = Parts[std::size_t(Depth)];
        QString attr = QStringLiteral(" style=\"position: static;\"");
        if (!part.ClassNames.isEmpty())
            attr += QStringLiteral(" class=\"") + Escaped(part.ClassNames.join(u' ')) + u'"';
        if (!part.ID.isEmpty())
            attr += QStringLiteral(" id=\"") + Escaped(part.ID) + u'"';
        QString inner, after;
        const QString& r = part.Relation;
        if (r == QLatin1String(">") || r.isEmpty())
            inner = BuildSelectorSample(SelectorText, Parts, Depth + 1, ProgramFolder);
        else if (r == QLatin1String("+") || r == QLatin1String("~"))
            after = BuildSelectorSample(SelectorText, Parts, Depth + 1, ProgramFolder);
        QString t = part.TagName.toLower();
        if (t != QLatin1String("*") && !IsValidTagName(t))
            t.clear();
        const QString s = Escaped(SelectorText);
        if (!inner.isEmpty() || !after.isEmpty()) {
            if (t.isEmpty() || t == QLatin1String("*"))
                t = QStringLiteral("div");
            result = u'<' + t + attr + u'>' + inner + QStringLiteral("</") + t + u'>' + after;
        } else if (t == QLatin1String("body") || t == QLatin1String("html") ||
                   t == QLatin1String("applet")) {
            result.clear();
        } else if (t == QLatin1String("img")) {
            const QString src =
                QUrl::fromLocalFile(ProgramFolder + QStringLiteral("data/resources/preview.png"))
                    .toString(QUrl::FullyEncoded);
            result = QStringLiteral("<img src=\"") + Escaped(src) + u'"' + attr +
                     QStringLiteral("> ") + s;
        } else if (t == QLatin1String("input")) {
            result = QStringLiteral("<input value=\"") + s + u'"' + attr + u'>';
        } else if (t == QLatin1String("select")) {
            result = QStringLiteral("<select") + attr + QStringLiteral("><option>") + s +
                     QStringLiteral("</option></select>");
        } else if (t == QLatin1String("option")) {
            result = QStringLiteral("<select><option") + attr + u'>' + s +
                     QStringLiteral("</option></select>");
        } else if (t == QLatin1String("textarea")) {
            result = QStringLiteral("<textarea") + attr + u'>' + s + QStringLiteral("</textarea>");
        } else if (t == QLatin1String("table")) {
            result = QStringLiteral("<table") + attr + QStringLiteral("><tr><td>") + s +
                     QStringLiteral("</td></tr></table>");
        } else if (t == QLatin1String("tr")) {
            result = QStringLiteral("<table><tr") + attr + QStringLiteral("><td>") + s +
                     QStringLiteral("</td></tr></table>");
        } else if (t == QLatin1String("td") || t == QLatin1String("th")) {
            result = QStringLiteral("<table><tr><") + t + attr + u'>' + s + QStringLiteral("</") +
                     t + QStringLiteral("></tr></table>");
        } else if (t == QLatin1String("ul") || t == QLatin1String("ol")) {
            result = u'<' + t + attr + QStringLiteral("><li>") + s + QStringLiteral("</li></") + t +
                     u'>';
        } else if (t == QLatin1String("li")) {
            result = QStringLiteral("<ul><li") + attr + u'>' + s + QStringLiteral("</li></ul>");
        } else if (t == QLatin1String("a")) {
            result = QStringLiteral("<a href=\"https://example.com/\" target=\"_blank\"") + attr +
                     u'>' + s + QStringLiteral("</a>");
        } else if (t == QLatin1String("hr")) {
            result = QStringLiteral("<hr") + attr + u'>';
        } else if (t.isEmpty() || t == QLatin1String("*")) {
            result = QStringLiteral("<div") + attr + u'>' + s + QStringLiteral("</div>\r\n");
        } else {
            result = u'<' + t + attr + u'>' + s + QStringLiteral("</") + t + u'>';
        }
    }
    if (Depth == 0)
        result += QStringLiteral("<br style=\"clear: both\">\r\n");
    return result;
}

QString BuildStylesheetSamplePage(const QString& StyleSheet, const QString& ProgramFolder) {
    TStyleSelectors rules;
    ParseStyleSheet(StyleSheet, true, rules);
    QString body;
    for (int i = 0; i < int(rules.size()); ++i) {
        const QString& selector = rules[std::size_t(i)].Name;
        TCSSSelectorParts parts;
        ParseCssSelector(selector, parts);
        body += QStringLiteral("<a name=\"%1\"></a>").arg(i) +
                BuildSelectorSample(selector, parts, 0, ProgramFolder);
    }
    return QStringLiteral("<!DOCTYPE html><html><head><title>Preview</title>\r\n"
                          "<style type=\"text/css\"><!--\r\n") +
           StyleSheet + QStringLiteral("\r\n--></style>\r\n</head>\r\n<body>\r\n") + body +
           QStringLiteral("\r\n</body></html>");
}

namespace {
// The last link element of Page that loads StyleFile as a style sheet: its "<" (1-based) and
// length, or false.
bool FindStylesheetLinkTag(const QString& Page, const QString& PageFile, const QString& StyleFile,
                           int& Start, int& Length) {
    const QString target = QDir::cleanPath(QFileInfo(StyleFile).absoluteFilePath());
    const QUrl base = QUrl::fromLocalFile(QFileInfo(PageFile).absoluteFilePath());
    bool found = false;
    int p = 1;
    TMarkupTag tag;
    while (FindNextTag(Page, p, QStringLiteral("link"), tag, false) && tag.Length > 0) {
        QStringList params;
        TTagData data;
        data.TagStart = tag.Position;
        data.Params = &params;
        if (ParseTagData(Page, data)) {
            const QString rel = GetTagParam(data, QStringLiteral("rel")).trimmed().toLower();
            const QString href = GetTagParam(data, QStringLiteral("href")).trimmed();
            const QUrl url = base.resolved(QUrl(href));
            if (rel == QLatin1String("stylesheet") && url.isLocalFile() &&
                QDir::cleanPath(url.toLocalFile()) == target) {
                Start = tag.Position;
                Length = tag.Length;
                found = true;
            }
        }
        p = tag.Position + tag.Length;
    }
    return found;
}
} // namespace

QString InjectStylesheetIntoPage(const QString& Page, const QString& PageFile,
                                 const QString& StyleSheet, const QString& StyleFile) {
    QString page = Page;
    int start = 0, length = 0;
    if (!StyleFile.startsWith(u'*') &&
        FindStylesheetLinkTag(page, PageFile, StyleFile, start, length))
        page.remove(start - 1, length);
    TMarkupTag head;
    if (FindNextTag(page, 1, QStringLiteral("/head"), head, false))
        page.insert(head.Position - 1, QStringLiteral("<style type=\"text/css\"><!--\r\n") +
                                           StyleSheet + QStringLiteral("\r\n--></style>"));
    return page;
}
