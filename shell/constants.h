#pragma once
// Process-wide data every part of the program reads: a few fixed configuration texts and the
// record tables the shell fills when it starts: document-type definitions, highlighters and
// file-type groups. The settings themselves are in globalsettings.h.
#include "language/colorvalue.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// How often the main window's recovery pass looks for documents changed since it last ran.
inline constexpr int RecoveryPassMs = 3000;

// The tables only point at the highlighters the main data module owns.
class TEasyEditorParser;

// One DOCTYPE definition offered by the HTML tools.
struct TDocTypeDef {
    QString Name;
    QString Data;
};

// One syntax highlighter of the program.
struct TParserData {
    QString ParserName;
    // File name of the user's replacement rule file, empty when there is none.
    QString CustomParser;
    // Not owned: the main data module owns every highlighter.
    TEasyEditorParser* Parser = nullptr;
};

// A file-type group: the extensions that give a document its type and its highlighter.
struct TSupportedFileType {
    QString Name;
    // Comma-separated extensions without dots; "<none>" stands for files without extension.
    QString Extensions;
    int DocType = 0;
    // Index into ParserDataTable.
    int ParserDataIndex = -1;
    bool SeparateAssoc = false;
};

// The application title: the caption of the program's message boxes and windows.
extern QString AppTitle;

// The stored "no colour" of the settings and the colour swatches is ColorNone of colorvalue.h:
// the editor then paints with its own default. The editor's EasyNoColor (-1) reads as no colour
// too.

// The preview engines.
enum TPreviewBrowser : std::uint8_t { pbIE = 0, pbWebkit = 1, pbEdge = 2 };

// Record tables: empty until the shell fills them.
inline constexpr int DocTypeDefCount = 11;
extern std::array<TDocTypeDef, DocTypeDefCount> DocTypeDefs;
extern QList<TParserData> ParserDataTable;
extern QList<TSupportedFileType> FileTypeGroups;

// Shared configuration texts. Paths are local paths of this system.
extern QString gsLanguageFile;   // translations, relative to the program folder
extern QString gsFolderMappings; // local web root folder = its address, one per line
extern QString gsCompatFile;     // CSS browser support file: "compat.ini"
extern QString gsLegacyHTMLSpec; // "HTML 4.01"
extern QString gsWMLSpec;        // "WML 1.1"
