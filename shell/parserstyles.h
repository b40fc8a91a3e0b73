#pragma once
// The highlighters' token styles in the settings store: per highlighter a key
// ("Parsers\<group>" for the light mode, "ParsersDark\<group>" for the dark one) holding six
// values per token: "<token>_Color" (background), "_FontColor", "_fsBold", "_fsItalic",
// "_fsUnderline" and "_fsStrikeOut".
#include <QString>
#include <QStringList>

#include <functional>

class TEasyEditorParser;
class TEasyParserStyle;
class TRegistryAPI;

// Sets (On) or clears font-style bit Bit (0 bold, 1 italic, 2 underline, 3 strike-out) of
// Style; a bit number above 7 leaves the style alone.
void SetStyleFontBit(int Bit, bool On, TEasyParserStyle& Style);

// Applies the token styles stored under KeyPath (a key path from the root, "\" first), then the
// inheritance lines "target=source": a target token whose text colour is not stored takes the
// source token's colours and font style.
void LoadParserStyles(TEasyEditorParser& Parser, const QString& KeyPath,
                      const QStringList& Inheritance);
// Writes the token styles of the 14 highlighters of the parser-data table under "Parsers" or,
// in the dark mode, "ParsersDark".
void SaveParserStyles();
// Writes one highlighter's token styles under KeyPath. A highlighter whose rules were never
// loaded keeps what the store holds; while a settings export is pending its rules are loaded
// first so that the export carries them.
void SaveParserStyle(TEasyEditorParser& Parser, const QString& KeyPath, TRegistryAPI& Store);

// JavaScript colours stored under the old token names ("tjsident" ...) take the HTML
// highlighter's values of the new names where the JavaScript key lacks them.
void MigrateJsParserStyles();

// The settings group ("HTML", "JS" ...) of a highlighter component ("HTMLParser", "JSParser"
// ...) of the parser-data table; empty for a highlighter without stored styles.
QString ParserStyleGroup(const QString& Component);

// Set while the settings are being exported.
extern bool SettingsExportPending;
// Loads a highlighter's rules (the highlighter set-up installs it).
extern std::function<void(TEasyEditorParser&)> LoadHighlighterRules;
