/*
 * Turns a model's answer in Markdown into HTML for the page, in passes that hand placeholders on.
 * RenderChatAnswer first swaps the special tags for tokens, parses the rest with cmark and then
 * rewrites the tree: markup nodes become plain text, and code blocks are highlighted and leave a
 * token too. After rendering, the tokens in the HTML are exchanged for the stored pieces. One
 * TTokens object, made for each call, carries those pieces from the first step to the last. The
 * highlighting borrows its parsers from DataMain() and falls back to plain escaped code when there
 * is none.
 */
#include "assistant/aichatrender.h"

#include "editor/model/easyparser.h"
#include "editor/model/easyparserstyles.h"
#include "shell/datamain.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

// cmark-gfm is linked under prefixed names, beside the preview's cmark.
#include "cmarkgfm-prefixed.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The five entities a tag's attribute may carry in an escaped answer, back to characters.
QString DecodeEntities(QString Text) {
    // The ampersand has to be decoded last. Decoded first, &amp;lt; would become &lt; and then a
    // bare angle bracket, one level further than the text was escaped.
    Text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    Text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    Text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    Text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    Text.replace(QLatin1String("&#x27;"), QLatin1String("'"));
    Text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return Text;
}

// The attributes of a tag, written raw or escaped: name="value", name='value' or
// name=&quot;value&quot;.
QList<QPair<QString, QString>> TagAttributes(const QString& Text) {
    // Groups 2, 3 and 4 hold the value in double, single and escaped quotes. The last is matched
    // lazily, so it ends at the first closing &quot; and two attributes of one tag stay apart.
    static const QRegularExpression attribute(
        QStringLiteral(R"re((\w+)\s*=\s*(?:"([^"]*)"|'([^']*)'|&quot;(.*?)&quot;))re"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<QPair<QString, QString>> result;
    auto it = attribute.globalMatch(Text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString value = m.captured(2);
        // A group that took no part in the match starts at -1, so the start tells which form
        // matched even when the value is empty.
        if (m.capturedStart(3) >= 0)
            value = m.captured(3);
        if (m.capturedStart(4) >= 0)
            value = m.captured(4);
        result << qMakePair(m.captured(1).toLower(), DecodeEntities(value));
    }
    return result;
}

// Escapes the double quote as well, which lets the values stand in the double-quoted attributes
// built below. It would not do for a single-quoted attribute.
QString Attr(const QString& Value) {
    return Value.toHtmlEscaped();
}

// A token that survives Markdown unchanged (letters and digits only) and that the answer cannot
// guess: the nonce is new for every rendering.
struct TTokens {
    QString Prefix;
    QStringList Replacements;
    TTokens() {
        // The nonce is padded with zeros to 16 hex digits. The width has to agree with the
        // anyToken pattern in RenderChatAnswer, which expects exactly 16.
        Prefix = QStringLiteral("Corvel%1T")
                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    }
    // The number in the token is the index of Html in Replacements, so entries must not be removed
    // or reordered later. The closing Z ends the number: without it, token 1 followed by a 5 in
    // the answer would read as token 15.
    QString Add(const QString& Html) {
        Replacements << Html;
        return Prefix + QString::number(Replacements.size() - 1) + QLatin1Char('Z');
    }
};

// Takes the special tags out of the answer and leaves a token for each.
QString ExtractSpecialTags(const QString& Markdown, TTokens& Tokens) {
    // Group 1 is the name of a button tag and group 2 its attributes, group 3 the body of a
    // context_request, group 4 the text of a compression note. While an answer is still streaming
    // in, a tag whose end has not arrived does not match and stays in the text.
    static const QRegularExpression tags(
        QStringLiteral(
            R"re((?:<|&lt;)(show_file_to_user_button|quick_response))re"
            R"re(((?:\s+\w+\s*=\s*(?:"[^"]*"|'[^']*'|&quot;.*?&quot;))*)\s*/?\s*(?:>|&gt;))re"
            R"re((?:\s*(?:<|&lt;)/\1\s*(?:>|&gt;))?)re"
            R"re(|(?:<|&lt;)context_request(?:>|&gt;)(.*?)(?:<|&lt;)/context_request(?:>|&gt;))re"
            R"re(|(?:<|&lt;)div class=(?:"|&quot;)compression-success(?:"|&quot;)(?:>|&gt;))re"
            R"re((.*?)(?:<|&lt;)/div(?:>|&gt;))re"),
        QRegularExpression::DotMatchesEverythingOption);
    // A plain search decides whether the costlier pattern has to run at all.
    if (!Markdown.contains(QLatin1String("quick_response")) &&
        !Markdown.contains(QLatin1String("show_file_to_user_button")) &&
        !Markdown.contains(QLatin1String("context_request")) &&
        !Markdown.contains(QLatin1String("compression-success")))
        return Markdown;
    QString out;
    qsizetype last = 0;
    auto it = tags.globalMatch(Markdown);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies what lies between the previous tag and this one. With a tag from 4 up to 30 in a
        // text of 40 characters, 0 to 3 is copied here, the token follows, and 30 to 39 is added
        // after the loop.
        out += QStringView(Markdown).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        QString html;
        if (m.capturedStart(1) >= 0) {
            const QString name = m.captured(1);
            html = QStringLiteral("<span class=\"chat-tag\" data-tag=\"%1\"").arg(name);
            // Just name, line and text get through; other attributes the model writes are dropped.
            for (const auto& [key, value] : TagAttributes(m.captured(2)))
                if (key == QLatin1String("name") || key == QLatin1String("line") ||
                    key == QLatin1String("text"))
                    html += QStringLiteral(" data-%1=\"%2\"").arg(key, Attr(value));
            html += QStringLiteral("></span>");
        } else if (m.capturedStart(3) >= 0) {
            // The body is decoded before it is escaped again, so JSON that arrived escaped does
            // not end up escaped twice. Whether it is valid JSON is not checked here.
            html = QStringLiteral("<span class=\"chat-tag\" data-tag=\"context_request\" "
                                  "data-json=\"%1\"></span>")
                       .arg(Attr(DecodeEntities(m.captured(3)).trimmed()));
        } else {
            // Decoding comes before the removal, so that inner tags written in escaped form are
            // stripped as well.
            QString text = DecodeEntities(m.captured(4));
            text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            html = QStringLiteral("<span class=\"chat-tag\" data-tag=\"compression_success\" "
                                  "data-text=\"%1\"></span>")
                       .arg(Attr(DecodeEntities(text).trimmed()));
        }
        out += Tokens.Add(html);
    }
    out += QStringView(Markdown).mid(last);
    return out;
}

// Keeps letters, digits and five signs of the fence's first word, so c++ and c# pass whole while
// braces around a name fall away. The cut at 40 bounds the length of data-lang.
QString CleanLanguage(const QString& Info) {
    const QString first = Info.trimmed().section(QLatin1Char(' '), 0, 0);
    QString clean;
    for (const QChar c : first)
        if (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'+' || c == u'#' || c == u'.')
            clean += c;
    return clean.left(40);
}

QString CodeBlockHtml(const QString& Info, const QString& Code) {
    const QString language = CleanLanguage(Info);
    // The second word counts as a file name when it has a slash or a dot: php src/a.php gives the
    // language php and the file src/a.php, whereas php example gives the language alone.
    const QString file = Info.trimmed().section(QLatin1Char(' '), 1, 1);
    QString html = QStringLiteral("<div class=\"code-block\" data-lang=\"%1\"").arg(Attr(language));
    if (!file.isEmpty() && (file.contains(u'/') || file.contains(u'.')))
        html += QStringLiteral(" data-file=\"%1\"").arg(Attr(file));
    html += QStringLiteral("><pre><code>");
    QString code = Code;
    // Takes off one line break, which would otherwise show as an empty last line. Further blank
    // lines at the end of the code remain.
    if (code.endsWith(u'\n'))
        code.chop(1);
    html += HighlightChatCode(code, language);
    html += QStringLiteral("</code></pre></div>");
    return html;
}

} // namespace

// JSON and TypeScript share the JavaScript highlighter, and XML the HTML one. With an empty key
// HighlightChatCode does no highlighting.
QString ChatCodeStyleKey(const QString& Language) {
    const QString lower = Language.toLower();
    if (lower == QLatin1String("php") || lower == QLatin1String("php-template"))
        return QStringLiteral("php");
    if (lower == QLatin1String("html") || lower == QLatin1String("htm") ||
        lower == QLatin1String("xml") || lower == QLatin1String("xhtml"))
        return QStringLiteral("html");
    if (lower == QLatin1String("css"))
        return QStringLiteral("css");
    if (lower == QLatin1String("javascript") || lower == QLatin1String("js") ||
        lower == QLatin1String("json") || lower == QLatin1String("jsx") ||
        lower == QLatin1String("typescript") || lower == QLatin1String("ts"))
        return QStringLiteral("javascript");
    return QString();
}

// The names have to match the table in HighlightChatCode. That function calls InitParserScript
// itself, so this is a head start and not a precondition.
void PrepareChatHighlighters() {
    if (TDataMain* data = DataMain())
        for (const char* name : {"PHPParser", "HTMLParser", "CSSParser", "JSParser"})
            data->InitParserScript(data->ParserByName(QString::fromLatin1(name)));
}

QString HighlightChatCode(const QString& Code, const QString& Language) {
    const QString key = ChatCodeStyleKey(Language);
    static const struct {
        const char* Key;
        const char* Component;
    } parsers[] = {{"php", "PHPParser"},
                   {"html", "HTMLParser"},
                   {"css", "CSSParser"},
                   {"javascript", "JSParser"}};
    TEasyEditorParser* parser = nullptr;
    // Without a key, a data module or a parser of that name, parser stays null and the code goes
    // out escaped but uncoloured.
    TDataMain* data = key.isEmpty() ? nullptr : DataMain();
    if (data)
        for (const auto& p : parsers)
            if (key == QLatin1String(p.Key)) {
                parser = data->ParserByName(QString::fromLatin1(p.Component));
                if (parser)
                    data->InitParserScript(parser);
            }
    if (!parser)
        return Code.toHtmlEscaped();
    // The state is made once and handed to the highlighter with each line, never reset in between,
    // so the lines have to go through in order.
    TEasyParserLineState state = parser->InitialLineState();
    // Plain PHP code without an opening tag starts in the PHP state, as the code preview shows it.
    if (key == QLatin1String("php") && !Code.trimmed().startsWith(u'<')) {
        // A parser without a state of this name gives -1, and the initial state is kept.
        const int php = parser->States().indexOf(QStringLiteral("sphp"));
        if (php >= 0)
            state.State = php;
    }
    const TEasyParserStyles& styles = parser->Styles();
    QStringList classes;
    // A class is found by the position of its style, since run.Token indexes this list, so no
    // style may be skipped. Characters unfit for a class name become underscores: a php style
    // named Line comment would give t-php-Line_comment.
    for (int i = 0; i < styles.Count(); ++i) {
        QString name;
        for (const QChar c : styles.GetItem(i)->Name())
            name += c.isLetterOrNumber() || c == u'_' || c == u'-' ? c : QChar(u'_');
        classes << QStringLiteral("t-%1-%2").arg(key, name);
    }
    QString out;
    out.reserve(Code.size() * 2);
    std::vector<TEasyTokenRun> runs;
    TEasyHighlightStats stats;
    const QStringList lines = Code.split(u'\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        QString line = lines[l];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (l > 0)
            out += u'\n';
        // Runs and figures start afresh here, so the Budget of 200000 is granted to each line and
        // not shared by the block.
        runs.clear();
        stats = TEasyHighlightStats();
        stats.Budget = 200000;
        parser->HighlightLine(line, state, &runs, &stats);
        // The end of the text already written. For a = 1 with runs at 0 and 4, each one character
        // long, the first run moves it to 1, the gap of three characters goes out plain, and the
        // second run ends at 5. Runs are expected in rising order without overlap.
        int at = 0;
        for (const TEasyTokenRun& run : runs) {
            if (run.Start > at)
                out += line.mid(at, run.Start - at).toHtmlEscaped();
            const QString text = line.mid(run.Start, run.Length).toHtmlEscaped();
            // Blanks and token numbers outside the styles get no span, but their text is still
            // written, so no character is lost.
            if (run.Token >= 0 && run.Token < classes.size() && !text.trimmed().isEmpty())
                out += QStringLiteral("<span class=\"%1\">%2</span>").arg(classes[run.Token], text);
            else
                out += text;
            at = run.Start + run.Length;
        }
        if (at < line.size())
            out += line.mid(at).toHtmlEscaped();
    }
    return out;
}

QString RenderChatAnswer(const QString& Markdown) {
    TTokens tokens;
    // The special tags go before the parse, because cmark would take them for markup and they
    // would be shown as text with the rest.
    const QByteArray source = ExtractSpecialTags(Markdown, tokens).toUtf8();
    const int options = CMARK_OPT_DEFAULT; // raw HTML and unsafe links left out
    // The table extension can be found only once it is registered. Should the lookup fail, the
    // answer still renders, without tables.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(options);
    if (!parser)
        return QString();
    if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
        cmark_parser_attach_syntax_extension(parser, table);
    cmark_parser_feed(parser, source.constData(), std::size_t(source.size()));
    cmark_node* document = cmark_parser_finish(parser);
    if (!document) {
        cmark_parser_free(parser);
        return QString();
    }
    // Code blocks are rendered here: each becomes a paragraph holding a token, replaced by the
    // highlighted block after rendering. Markup the answer writes is shown as the text it is:
    // cmark would drop it with the words it stands in ("wrap it in a <form> tag").
    std::vector<cmark_node*> blocks;
    // Nodes are collected first and replaced after the walk, since changing the tree under the
    // iterator would upset it. Nodes with children are reported on leaving too, hence the test for
    // the enter event.
    std::vector<cmark_node*> markup;
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (ev != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_CODE_BLOCK)
            blocks.push_back(node);
        else if (type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_HTML_BLOCK)
            markup.push_back(node);
    }
    cmark_iter_free(iter);
    for (cmark_node* node : markup) {
        const char* literal = cmark_node_get_literal(node);
        QString text = QString::fromUtf8(literal ? literal : "");
        cmark_node* shown = nullptr;
        if (cmark_node_get_type(node) == CMARK_NODE_HTML_INLINE) {
            shown = cmark_node_new(CMARK_NODE_TEXT);
            cmark_node_set_literal(shown, text.toUtf8().constData());
        } else {
            // A block of markup keeps its lines.
            while (text.endsWith(u'\n'))
                text.chop(1);
            shown = cmark_node_new(CMARK_NODE_PARAGRAPH);
            // The lines are joined by hard breaks, because a line feed inside a text node would
            // show as a mere space. Two lines give text, break, text.
            const QStringList lines = text.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    cmark_node_append_child(shown, cmark_node_new(CMARK_NODE_LINEBREAK));
                cmark_node* line = cmark_node_new(CMARK_NODE_TEXT);
                cmark_node_set_literal(line, lines[i].toUtf8().constData());
                cmark_node_append_child(shown, line);
            }
        }
        // Replacing unlinks the old node without freeing it, so it is freed separately, and only
        // after it has given up its place.
        cmark_node_replace(node, shown);
        cmark_node_free(node);
    }
    QStringList blockTokens;
    for (cmark_node* block : blocks) {
        const char* info = cmark_node_get_fence_info(block);
        const char* literal = cmark_node_get_literal(block);
        const QString html = CodeBlockHtml(QString::fromUtf8(info ? info : ""),
                                           QString::fromUtf8(literal ? literal : ""));
        const QString token = tokens.Add(html);
        blockTokens << token;
        cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
        cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
        cmark_node_set_literal(text, token.toUtf8().constData());
        cmark_node_append_child(paragraph, text);
        cmark_node_replace(block, paragraph);
        cmark_node_free(block);
    }
    // The list of extensions belongs to the parser, so the parser may be freed only after
    // rendering.
    char* rendered =
        cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    cmark_node_free(document);
    cmark_parser_free(parser);
    if (!rendered)
        return QString();
    QString html = QString::fromUtf8(rendered);
    std::free(rendered);
    // The paragraph around a code token is removed, because a div cannot stand inside one and the
    // browser would close it early. In a tight list cmark writes no paragraph tags, and the token
    // is left as it is for the pass below.
    for (const QString& token : blockTokens)
        html.replace(QStringLiteral("<p>") + token + QStringLiteral("</p>"), token);
    if (tokens.Replacements.isEmpty())
        return html;
    // One pass over the tokens: a replacement never contains another's token.
    static const QRegularExpression anyToken(QStringLiteral("Corvel[0-9a-f]{16}T(\\d+)Z"));
    QString out;
    out.reserve(html.size());
    qsizetype last = 0;
    auto it = anyToken.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Text that merely looks like a token, with another nonce or a number out of range, is
        // skipped. Since last stays where it was, that text is copied with the next stretch.
        if (!m.captured(0).startsWith(tokens.Prefix))
            continue;
        const int index = m.captured(1).toInt();
        if (index < 0 || index >= tokens.Replacements.size())
            continue;
        out += QStringView(html).mid(last, m.capturedStart() - last);
        out += tokens.Replacements[index];
        last = m.capturedEnd();
    }
    out += QStringView(html).mid(last);
    return out;
}
