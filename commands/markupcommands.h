#pragma once
// The HTML menu's commands that work on markup text without a tag dialog: simple elements
// inserted or wrapped round the selection, headings and lists (in their Markdown forms in
// Markdown documents), tag selection, deletion and case, entities, line breaks, date and time
// stamps, style blocks and their move into a linked style sheet; and the formatter, validator,
// special-character window, page wizard and reference of the document tools.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class TDataActions;
class TLarkwell;

// Connects the commands; the names connected.
QStringList ConnectMarkupCommands(TDataActions& Actions, TLarkwell& Window);

// Text with its characters replaced by their entities (or, FromEntities, the entities by their
// characters) by the section "Replacement" of DataFile ("code=entity" lines, code a decimal
// code point; see TEntityTable for how the lines' order counts). A missing file or section
// gives Text unchanged.
QString ConvertHTMLEntities(const QString& Text, bool FromEntities, const QString& DataFile);
// The same with "data/entities.ini" beside the program.
QString ConvertHTMLEntities(const QString& Text, bool FromEntities);

// Every CR LF of Text preceded by the break tag ("<br />" in XHTML, else "<br>").
QString WithLineBreakTags(const QString& Text, bool Xhtml);
// The date and the time stamp as the commands insert them, in the system's short formats.
QString DateStampText(const QDateTime& Now);
QString TimeStampText(const QDateTime& Now);
// The contents of every closed style element of Text in order (comment markers and CDATA
// wrappers removed, trimmed), each preceded by CR LF.
QString CollectStyleBlocks(const QString& Text);
// The ranges (0-based start, length) the style elements of Text take, each from its "<" to its
// closing tag's ">" with one CR LF right after it, in text order. An element without its
// closing tag is left out: it is not moved, and nothing after it is lost.
std::vector<std::pair<int, int>> StyleBlockRanges(const QString& Text);

// For the tests: the clock of the stamps (none: the current time).
extern std::function<QDateTime()> OnStampClock;
