/*
 * Builds formatted text as a single HTML page. WriteString and NewLine gather escaped runs and
 * line breaks in FBody, and the page is written out only when Flush puts the head and tail around
 * them. SpanStyle supplies the CSS of each run and remembers it by colours and font styles. Flush
 * leaves FBody as it is, so it belongs once, after the last run.
 */
#include "editor/view/easyhtmlexport.h"

QString EasyHtmlEscape(const QString& S) {
    QString out;
    out.reserve(S.size() + S.size() / 8);
    for (const QChar c : S) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            // A numeric reference, because HTML 4 has no named one for the apostrophe.
            out += QStringLiteral("&#39;");
            break;
        default:
            // Control characters other than the tab have no place in HTML text.
            if (c.unicode() < 32 && c != u'\t')
                break;
            // The break above leaves the switch, so a control character is dropped without a
            // substitute. That includes line feeds inside a run: line breaks in the page come from
            // NewLine.
            out += c;
        }
    }
    return out;
}

TEasyHtmlExporter::TEasyHtmlExporter(QIODevice& Stream, const TEasyFont& DefaultFont)
    : TCustomEasyExporter(Stream, DefaultFont) {}

// Each channel is padded to two hex digits: red 10, green 0 and blue 255 give #0a00ff. Without the
// padding the digits would run together into another colour.
QString TEasyHtmlExporter::CssColor(TEasyColor Color) const {
    const QRgb rgb = ColorToRgb(Color);
    return QStringLiteral("#%1%2%3")
        .arg(qRed(rgb), 2, 16, QLatin1Char('0'))
        .arg(qGreen(rgb), 2, 16, QLatin1Char('0'))
        .arg(qBlue(rgb), 2, 16, QLatin1Char('0'));
}

// The reference returned stays valid while further styles are added, since a std::map does not
// move its elements.
const QString& TEasyHtmlExporter::SpanStyle(const TCustomEasyEditorAttributes& A) {
    const auto key = std::make_tuple(A.Color(), A.BkColor(), A.Style());
    const auto it = FStyles.find(key);
    if (it != FStyles.end())
        return it->second;
    QString style = QStringLiteral("color:") + CssColor(A.Color()) + QLatin1Char(';');
    if (A.BkColor() != EasyNoColor)
        style += QStringLiteral("background-color:") + CssColor(A.BkColor()) + QLatin1Char(';');
    const TEasyFontStyles fs = A.Style();
    if (fs & fsBold)
        style += QStringLiteral("font-weight:bold;");
    if (fs & fsItalic)
        style += QStringLiteral("font-style:italic;");
    // Both lines go into one declaration, because a second text-decoration would replace the
    // first.
    if (fs & (fsUnderline | fsStrikeOut)) {
        style += QStringLiteral("text-decoration:");
        if (fs & fsUnderline)
            style += QStringLiteral(" underline");
        if (fs & fsStrikeOut)
            style += QStringLiteral(" line-through");
        style += QLatin1Char(';');
    }
    return FStyles.emplace(key, std::move(style)).first->second;
}

// A bare line feed is enough, as the body stands inside a pre element.
void TEasyHtmlExporter::NewLine(TCustomEasyParagraph* Paragraph, bool StartNewLine) {
    Q_UNUSED(Paragraph);
    if (StartNewLine)
        FBody += QLatin1Char('\n');
}

void TEasyHtmlExporter::WriteString(const QString& S, const TCustomEasyEditorAttributes* Attributes,
                                    const TCustomEasyEditorObject* AObject) {
    // Code has no pictures; an object writes nothing.
    if (S.isEmpty() || AObject)
        return;
    // Without attributes the run becomes plain escaped text with neither span nor link.
    const QString style = Attributes ? SpanStyle(*Attributes) : QString();
    const QString url = Attributes ? Attributes->Url() : QString();
    const QString text = EasyHtmlEscape(S);
    QString run = style.isEmpty() ? text
                                  : QStringLiteral("<span style=\"") + style +
                                        QStringLiteral("\">") + text + QStringLiteral("</span>");
    // Both texts are passed in one arg call, so a "%1" or "%2" inside the link or the code is not
    // taken for a placeholder.
    if (!url.isEmpty())
        run = QStringLiteral("<a href=\"%1\">%2</a>").arg(EasyHtmlEscape(url), run);
    FBody += run;
}

void TEasyHtmlExporter::Flush() {
    // The face goes into a style attribute: only letters, digits, blanks and dashes survive.
    QString face;
    for (const QChar c : DefaultFont().Name)
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_')
            face += c;
    // FBody is joined on after the placeholders have been filled, so percent signs in the code
    // stay as they are. The face cannot disturb the later arg calls either, since its percent
    // signs were filtered out.
    const QString doc =
        QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                       "<pre style=\"font-family:'%1',monospace;font-size:%2pt;color:%3\">")
            .arg(face)
            .arg(DefaultFont().Size)
            .arg(CssColor(DefaultFont().Color)) +
        FBody + QStringLiteral("</pre></body></html>");
    WriteOut(doc.toUtf8());
}
