#pragma once
// File-type groups: the languages the program supports, the extensions that belong to each and
// the document type code a file of such an extension gets. Beside each group stands its entry
// of the parser-data table (its highlighter and the user's replacement rule file). Both lists
// are built once at start-up, before the settings are read; the settings then replace the
// extension lists and the replacement file names with the stored ones.
#include "shell/constants.h"

#include <QString>

#include <functional>

class TEasyEditorParser;

// Document type codes of the file-type groups (and of the types without a group).
enum TDocTypeCode : int {
    dtDefault = 0,
    dtHTML = 1,
    dtXML = 2,
    dtCSS = 3,
    dtJavaScript = 4,
    dtVBScript = 5,
    dtPerl = 6,
    dtText = 7,
    dtWML = 8,
    dtPHP = 9,
    dtASP = 10,
    dtSQL = 11,
    dtRuby = 12,
    dtERuby = 13,
    dtASPX = 14,
    dtCSharp = 15,
    dtSmarty = 16,
    dtPython = 17,
    dtApache = 18,
    dtSass = 19,
    dtLess = 20,
    dtTwig = 21,
    dtSVG = 22,
    dtMarkdown = 23,
};

// Finds the highlighter component of the main data module by its name ("PHPParser" ...).
using THighlighterLookup = std::function<TEasyEditorParser*(const QString& ComponentName)>;

// Registers the 14 built-in groups and their parser-data entries, in that order, so that a
// group's index equals its entry's. Clears both lists first. Lookup, when given, supplies each
// entry's highlighter; without it the entries point at none until the data module sets them.
void InitFileTypeGroups(const THighlighterLookup& Lookup = {});
// Appends a group; its SeparateAssoc starts false.
void AddFileTypeGroup(TSupportedFileType Group);
// Appends a parser-data entry with an empty CustomParser; returns its index.
int AddParserData(const QString& LanguageName, TEasyEditorParser* Parser);
// The highlighter component name of the parser-data entry Index ("HTMLParser" ...), empty when
// there is no such entry.
QString ParserComponentName(int Index);

// True when FileName's extension (lower case, blanks around it removed) is one of the
// comma-separated List's items (compared in lower case; the items are not trimmed), or when the
// file has no extension and List holds "<none>".
bool FileMatchesExtensions(const QString& List, const QString& FileName);
// The document type of a file by the groups; a later matching group overrides an earlier one.
// Without a match, ".htaccess" and "httpd.conf" (any case) are Apache configuration; else 0.
int GetDocTypeForFile(const QString& FileName);
// The document types that have preview tabs: HTML, XML, CSS, PHP, ASP, eRuby, ASPX, SVG and
// Markdown.
bool CanUsePreviewTabs(int DocType);
// The Name of the (last) group with that document type, "default" when none.
QString GetDocTypeName(int DocType);
// The document type of the (last) group named exactly Name, 0 when none.
int GetDocTypeByName(const QString& Name);
// The group a file belongs to (the last matching one), -1 when none.
int FileTypeGroupForFile(const QString& FileName);
