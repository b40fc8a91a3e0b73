#pragma once
// The formatted export as HTML: what a copy with highlighting offers beside RTF for programs
// that paste HTML. Code is preformatted text; every run is a span with its colours and font
// style, a link an anchor. All text, link targets included, is escaped.
#include "editor/model/easyrtfexport.h"

#include <map>
#include <tuple>

class TEasyHtmlExporter : public TCustomEasyExporter {
public:
    TEasyHtmlExporter(QIODevice& Stream, const TEasyFont& DefaultFont);

    void NewLine(TCustomEasyParagraph* Paragraph, bool StartNewLine) override;
    void WriteString(const QString& S, const TCustomEasyEditorAttributes* Attributes,
                     const TCustomEasyEditorObject* AObject) override;
    // Writes the document as UTF-8.
    void Flush() override;

private:
    QString CssColor(TEasyColor Color) const;
    // The span's style for a colour, a background and font styles; made once for each.
    const QString& SpanStyle(const TCustomEasyEditorAttributes& A);
    QString FBody;
    std::map<std::tuple<TEasyColor, TEasyColor, TEasyFontStyles>, QString> FStyles;
};

// Text made safe for HTML content and attribute values: &, <, >, " and ' as references.
QString EasyHtmlEscape(const QString& S);
