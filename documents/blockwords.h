#pragma once
// The block words of a document: which words the document looks for while it highlights, so
// that the editor can show the partner of the word under the caret ("{" and "}", "<?php" and
// "?>", an opening and a closing tag) and fold the text between them. The document window
// registers them whenever its document type is set; the words of markup documents come from
// the markup definitions of the program's data folder.
#include <QString>

class TCustomEasyEditSource;

// The settings that decide which block words a document gets.
struct TBlockWordSettings {
    bool HighlightTokens = false;   // tags and "<?php" "?>" pairs are highlighted
    bool HighlightBrackets = false; // bracket pairs are highlighted
    bool CodeCollapse2 = false;     // the text folds at its block words
};

// Clears the block words of Source and registers those of DocType (a document type code of
// shell/filetypes.h) as Settings ask. HtmlSpecName names the markup definitions whose tags a
// markup document uses ("data/mldefs/<name>.ini" of the program folder); SVG documents always
// use those of "HTML 5". A word whose token style Source's highlighter does not know is left
// out. Source is highlighted anew, so the words are found in text it already holds. Created is
// set true.
void CreateSpecialWords(TCustomEasyEditSource& Source, int DocType,
                        const TBlockWordSettings& Settings, const QString& HtmlSpecName,
                        bool& Created);

// The HTML specification markup documents follow: the "HTMLSpec" setting, or with "UseDoctype"
// the one the active document's DOCTYPE names, when that is a known specification (a line of
// "data/mldefs/html.dat", HTMLSpecList). Only the first lines of the document are looked at: a
// DOCTYPE stands at the top.
QString GetDocumentDoctype();
// GetDocumentDoctype() is exactly "HTML 5".
bool IsHtml5Doctype();
// Empty elements are written with " />": the active document is SVG, or its specification is
// an XHTML one.
bool UseXhtmlSyntax();

// True when a tag folds: its name (compared exactly) is a line of the section "Collapsible" of
// "data/collapsibletags.ini" in the program folder, or, when that file is missing or the
// section empty, one of the built-in names ("head", "body", "article", "section", "nav",
// "aside", "header", "footer", "div", "table", "ul", "ol"). The list is read once per program
// folder and kept.
bool IsCollapsibleTag(const QString& TagName);
