#pragma once
// The CSS that applies to a document: its own <style> elements, the style sheets it links
// ("link" tags whose "rel" is "stylesheet") and those it pulls in with "@import", and the
// classes, ids and custom properties the code index and the switched-on libraries know. Class
// and id completion in markup, "var(" completion, the related-styles view of the HTML and CSS
// tools, the preview of a style sheet and the code index's CSS items rest on these.
//
// Links resolve against the document's folder with their letter case kept (ResolveLinkPath)
// and count only when they name an existing local file. Missing or unreadable files are passed
// over. Positions are 1-based indexes of UTF-16 code units; 0 means none.
//
// CollectCssItems runs on the index scanner's thread and the user-interface thread at once: it
// keeps nothing between calls. The other operations read the code index and belong to the
// user-interface thread; the linked sheets they parse are kept per version of their file.
#include "language/stylesheet.h"

#include <QString>
#include <QStringList>

// What GetDocumentStyleSelectors looks for besides items: the rules that match an element.
struct TStyleSearch {
    bool DoSearch = false; // collect the matching rules
    QString sID;           // the element's id
    QString sClass;        // its class attribute (several classes separated by blanks)
};

// What the style of a document is read from in its own text: the text read as a style sheet,
// the rules of its <style> elements, and the sheets it links and imports (resolved against
// FileName, each as written; none unless the document is an existing local file). Read from the
// text alone: any thread may read it, and a long document's reading may be kept and used for a
// while (TDocumentInsight).
struct TDocumentStyleText {
    TStyleSelectors SheetRules;
    TStyleSelectors BlockRules;
    QStringList Links;
    QStringList StyleImports; // "@import" inside <style> elements
    QStringList Imports;      // every "@import"
};
void ReadDocumentStyleText(const QString& Text, const QString& FileName, TDocumentStyleText& Style);
// Only the parts GetDocumentStyleSelectors reads (BlockRules, Links, StyleImports): what a
// caller that keeps them per revision of a long document reads once per revision.
void ReadDocumentSelectorSources(const QString& Text, const QString& FileName,
                                 TDocumentStyleText& Style);
// How many linked or imported style sheet files were read and parsed so far. A sheet is parsed
// again only when its file changed (size, modification or status-change time), so a page's
// caret moves cost none of this while its sheets stay as they are.
qint64 StyleSheetFilesParsed();

// The first "@import" at or after FromOffset (with InStyleOnly one inside a <style> element)
// and the file it names: ‹@import "b.css";›, ‹@import 'b.css';›, ‹@import url(b.css);› with or
// without quotes. Start is the "@" (0 when there is none) and Length runs through the ";" or
// the line break that ends the statement (to the end of the text without one).
void FindCssImport(const QString& Text, int& Start, int& Length, QString& FileRef, int FromOffset,
                   bool InStyleOnly);
// The "link" tag of a markup document whose "href" resolves to TargetFile (the last one when
// several do), else the first "@import" inside a <style> element that does: its Start and
// Length. False when none does.
bool FindStylesheetLink(const QString& Text, const QString& DocFileName, const QString& TargetFile,
                        int& Length, int& Start);
// Appends the classes and ids of the style sheet file FileName (with WithVars its custom
// properties too, defined or used): each with the rule's Start, the element written before it
// as ContextElement ("div" for both items of ‹div.a#b›) and the file as FilePath. Duplicates
// are kept.
void CollectCssItems(const QString& FileName, TCSSItems& Items, bool WithVars);
// The same over a style sheet's text.
void CollectCssItemsFromText(const QString& Text, const QString& FileName, TCSSItems& Items,
                             bool WithVars);
// For an element TagName of a markup document: with CollectItems, the class (ItemKind 1) or id
// (ItemKind 2) names usable on it, each once, from the linked and imported sheets, the code
// index and the libraries, and the document's own style elements; with Search.DoSearch, the
// rules that match the element (each once, FileName set to its sheet, empty for the
// document). Another ItemKind gives nothing.
void GetDocumentStyleSelectors(const QString& Text, const QString& TagName,
                               const QString& DocFileName, TStyleSelectors& Selectors,
                               const TStyleSearch& Search, int ItemKind, TCSSItems& Items,
                               bool CollectItems);
// The same from the style read from a document's text before (ReadDocumentStyleText).
void GetDocumentStyleSelectors(const TDocumentStyleText& Style, const QString& TagName,
                               TStyleSelectors& Selectors, const TStyleSearch& Search, int ItemKind,
                               TCSSItems& Items, bool CollectItems);
// The custom properties of a style sheet's text and of the sheets it imports (FilePath the
// imported file); with Dedupe each name once, and those of the code index and the libraries
// added.
void GetDocumentCssItems(const QString& Text, const QString& FileName, bool Dedupe,
                         TCSSItems& Items);
// The same from the style read from a document's text before.
void GetDocumentCssItems(const TDocumentStyleText& Style, bool Dedupe, TCSSItems& Items);
