#pragma once
// The pages a document window's preview generates for documents a browser cannot show as they
// are: a style sheet (a page of sample elements, one per rule, or a page of the user's with the
// sheet put into its head) and a Markdown document (rendered with the source line of each
// paragraph, heading, list item and block quote, in the colours of the editor's Markdown
// highlighter). Pure text in, text out; the window writes the result to its preview copy.
#include "language/stylesheet.h"

#include <QString>

// ---- Markdown -----------------------------------------------------------------------------------

// A leading YAML front matter block ("---" line, ..., a "---" or "..." line) taken off Text; Lines
// receives the number of lines taken off (the blank lines after the block included), 0 when
// Text has none.
QString StripYamlFrontMatter(const QString& Text, int& Lines);

// CommonMark to HTML through cmark. Raw HTML is left out (replaced by a comment) and dangerous
// link addresses are dropped unless AllowUnsafe; with IncludeLineNumbers the start tags of
// paragraphs, headings, list items and block quotes carry data-source-line="N", N the block's
// first source line from 1, and no other element carries a source position.
class TCommonMarkProcessorLineNumbers {
public:
    bool AllowUnsafe = false;
    bool IncludeLineNumbers = true;
    QString process(const QString& Markdown) const;
};

// "#RRGGBB" of a colour value 0x00BBGGRR.
QString ColorToHtmlHex(int Color);

// The colours of a Markdown page: the highlighter's background and text colours, the link
// colour and the caret line's marking colour, all 0x00BBGGRR.
struct TMarkdownPageColors {
    int Background = 0x00FFFFFF;
    int Text = 0x00000000;
    bool Dark = false;
    int Highlight = 0x00BFFFFF;
};
// The whole Markdown preview page around the rendered Html.
QString BuildMarkdownPreviewPage(const QString& Html, const TMarkdownPageColors& Colors);

// ---- style sheets -------------------------------------------------------------------------------

// The sample elements of one selector from compound Depth on; every leaf holds SelectorText.
// Text and attribute values are escaped; a compound whose name is not a valid element name is
// drawn as a div. ProgramFolder (with a trailing "/") locates the sample picture.
QString BuildSelectorSample(const QString& SelectorText, const TCSSSelectorParts& Parts, int Depth,
                            const QString& ProgramFolder);
// The generated sample page of a style sheet: the sheet in its head, for each rule (selector
// lists split) an anchor named by its index and its samples.
QString BuildStylesheetSamplePage(const QString& StyleSheet, const QString& ProgramFolder);
// Page (the text of PageFile) with StyleSheet put in a style element before its closing head
// tag, and its link to StyleFile (the document's own file) taken out.
QString InjectStylesheetIntoPage(const QString& Page, const QString& PageFile,
                                 const QString& StyleSheet, const QString& StyleFile);
