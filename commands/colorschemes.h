#pragma once
// Colour schemes: the twelve editor colours and every language's token styles in one INI file
// (".xsc", kept in the settings folder's "colors"), and the rules that carry one language's
// style over to the others. They work on the Preferences' working highlighters, never on the
// program's own, so that Cancel leaves the program as it was.
//
// A scheme has the section "General" with the colours by name, and one section per style,
// "<language>.<style name>", with "Text" (font colour), "Background", "Bold", "Italic",
// "Underline" and "Strike". Colours are decimal integers (0x00BBGGRR; 536870911 is none).
#include "shell/globalsettings.h"

#include <QList>
#include <QString>

class TEasyEditorParser;

// One language of a scheme: its name (the sections' prefix) and its working highlighter.
struct TSchemeLanguage {
    QString Name;
    TEasyEditorParser* Parser = nullptr;
};

// The colours of the section "General", by value name, in the order of the colour pages.
struct TSchemeColor {
    const char* Name;
    int TGeneralColors::*Member;
};
extern const TSchemeColor SchemeColors[12];

// Reads a scheme into Colors and the languages' styles. A colour the file lacks keeps its
// value, except "IndentLineColor", which then takes "FmtMarkColor". A style takes the first
// section that exists of: its own language's; the same style name in every other language, in
// list order; for "tcsscolor", "tcssinteger" in its own language, then in the others. A style
// with no section gets black on white, plain. False, with the reason, when the file cannot be
// read.
bool LoadColorScheme(const QString& FileName, TGeneralColors& Colors,
                     const QList<TSchemeLanguage>& Languages, QString& Error);
// Writes Colors and every style of every language into FileName; what else the file holds
// (other languages' sections) stays. False, with the reason, when it cannot be written.
bool SaveColorScheme(const QString& FileName, const TGeneralColors& Colors,
                     const QList<TSchemeLanguage>& Languages, QString& Error);

// "Apply Style To All Languages": the style of Current named Token gives its colours and font
// style to every style X of All (Current included) when: Current has a "thtmlstyle" token and
// X is named Token while the style's description does not begin with "HTML"; or Current has
// that token and X's description equals the style's; or X is named Token or described like it,
// and X's description does not begin with "HTML". Names and descriptions compare exactly.
void ApplyStyleToAllLanguages(const QList<TEasyEditorParser*>& All, TEasyEditorParser& Current,
                              const QString& Token);
// The same for every style of Current in index order, each with the token at its index.
void ApplyAllStylesToAllLanguages(const QList<TEasyEditorParser*>& All, TEasyEditorParser& Current);
// Every style of Parser takes Color as its background.
void ApplyBackgroundToAllElements(TEasyEditorParser& Parser, int Color);

// The highlighter's rules, tag and, style by style in index order, its colours, font style and
// description, copied into Target (whose rules are set only when they differ).
void CopyHighlighterStyles(const TEasyEditorParser& Source, TEasyEditorParser& Target);
