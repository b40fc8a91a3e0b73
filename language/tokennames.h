#pragma once
// What kind of text is at a place of a document, answered from the editor's own highlighting
// instead of a second parse: the name of the highlighter style of the character there, such as
// "tphpvar", "tphpident", "tsmtemplate" or "tjsident" (the names the rule files declare, see
// data/parsers/README-tokens.txt). "tnone" (no token) and "twhitespace" (blank space) also
// stand for a place no style applies to. Every completion and hint context of the language
// analysis starts here.
#include <QPoint>
#include <QString>

class TEasyTextAccess;

// The token name at Point (column, line, both from 0, as editor positions are; the column
// with tabs expanded). A column beyond the line's end counts as its end.
// With Exact the character at the position decides. Without it the token is that of the
// nearest styled character at or before the position: blanks and unstyled characters are
// stepped over backwards, across line starts; when nothing precedes them in the document the
// answer is "twhitespace", or "tnone" when the first line is empty.
// Where no style name applies: "twhitespace" beyond the end of the line's text (an empty line
// included), else empty. Always empty for a document without highlighter.
// The line and the lines above it are highlighted first when they are not yet.
QString GetTokenAtPoint(const TEasyTextAccess& Editor, QPoint Point, bool Exact);
QString GetTokenAtColLine(const TEasyTextAccess& Editor, int Col, int Line, bool Exact);
// Not exact.
QString GetTokenAt(const TEasyTextAccess& Editor, int Col, int Line);
