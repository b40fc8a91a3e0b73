#pragma once
// Small text routines the feature subsystems share: searching from the end, splitting and joining
// string arrays, case-insensitive sorting, the scramble of stored passwords, one-line previews
// around a found position, letter case of HTML tag and attribute names, attribute text for the
// tag dialogs, filters for the dialogs' numeric fields, HTML colour text and text positions.
//
// Positions are 1-based UTF-16 indexes with 0 for "not found". Text points are QPoint(column,
// line), both from 0; a negative part means "none".

#include <QPoint>
#include <QString>
#include <QStringList>

#include <bitset>

// Searching and counting.

// Non-overlapping occurrences of Sub in Text; 0 for an empty Sub.
int CountSubStr(const QString& Sub, const QString& Text);
// Position of the last occurrence of Sub in Text; 0 when none or Sub is empty.
int LastPosOf(const QString& Sub, const QString& Text);
// Position of the last occurrence of Sub that ends at or before Offset.
int LastPosBefore(const QString& Text, const QString& Sub, int Offset);
// Position of the first occurrence of Sub at or after Start (below 1 counts as 1). Not named
// PosFrom: the editor model's PosFrom(Sub, S, Offset) takes the texts the other way round and
// would be the same symbol: a program linking both would fail to link or call the wrong one.
int TextPosFrom(const QString& Text, const QString& Sub, int Start);
// The leading blanks and tabs of Text (the indentation of a line).
QString LeadingWordChars(const QString& Text);
// The characters of Text in reverse order (a surrogate pair stays one character).
QString ReverseText(const QString& Text);

// Arrays and lists.

// The texts before each Delimiter (empty ones kept), then the rest only when it is not empty.
QStringList SplitByChar(const QString& Text, QChar Delimiter);
// The texts between the occurrences of Delimiter, empty ones kept (a trailing delimiter gives an
// empty last part). An empty Delimiter gives Text as the only part.
QStringList SplitByString(const QString& Text, const QString& Delimiter);
QString JoinStringArray(const QStringList& Parts, const QString& Separator);
// True when Text equals one element exactly.
bool InStringArray(const QStringList& Parts, const QString& Text);
// Quick sort of Parts[Low..High] by lower-cased text; nothing when High is -1.
void SortStringArray(QStringList& Parts, int Low, int High);
// The same sort on a string list; nothing when the list has at most one entry.
void SortStringListNoCase(QStringList& List, int Low, int High);
// Key comparisons these sorts have made on this thread so far: the work they cost.
qint64 StringSortComparisons();
// Bit c is set for the low byte of every UTF-16 code whose upper- and lower-case forms differ,
// and for the digits. Find in files keeps it as its set of word characters.
std::bitset<256> BuildCaselessCharSet();

// Reverses Text and XORs every UTF-16 unit with a fixed key: the same call scrambles a password
// for storage and unscrambles a stored one.
QString ScrambleText(const QString& Text);

// Previews of found text.

// The line of Text around the 1-based Offset, with "..." where there is no line break to cut at.
QString LineSnippetAt(const QString& Text, int Offset);
// Mode 1 (the text before a match): drops everything up to the last line break at or before the
// 1-based Offset, or puts "..." in front when there is none (unless NoLeadingDots). Other modes
// (the text after a match): drops everything from the first line break on, or appends "..."
// when there is none (unless NoTrailingDots). Empty text stays empty.
QString TrimToLine(const QString& Text, int Offset, bool NoLeadingDots, bool NoTrailingDots,
                   int Mode);

// HTML tag text.

// Changes the letter case of the tag names, and unless TagNamesOnly of the attribute names, of a
// whole document. "<?...?>", "<%...%>", comments and the contents of script blocks stay as they
// are, and so do attribute values.
QString ChangeTagCase(const QString& Text, bool Upper, bool TagNamesOnly);
// One tag: names in upper or lower case, attribute values (quoted or not) kept.
QString UpperCaseTagNames(const QString& Tag);
QString LowerCaseTagNames(const QString& Tag);
// One tag: only the text up to and including the first white space changes case.
QString UpperCaseTagName(const QString& Tag);
QString LowerCaseTagName(const QString& Tag);
// Appends  Name="Value".
void AddAttr(QString& Tag, const QString& Name, const QString& Value);
// AddAttr when Value is not empty.
void AddAttrIfSet(QString& Tag, const QString& Name, const QString& Value);
// The attribute text goes to Secondary when UseSecondary or Value is empty, else to Primary.
void AddAttrTo(QString& Primary, QString& Secondary, bool UseSecondary, const QString& Name,
               const QString& Value);
// Appends " />" when Xhtml, else ">".
void CloseTag(QString& Tag, bool Xhtml);
// Takes the first CR LF-ended line of a name=value list off List. A list without CR LF is left
// alone and gives empty Name and Value.
void PopAttribute(QString& List, QString& Name, QString& Value);
// For a PHP double-quoted string: backslashes doubled, then \ before every " and $.
QString EscapePhpString(const QString& Text);
// "#RRGGBB", "RRGGBB", "#RGB" or "RGB" as a colour value 0x00BBGGRR (characters after the sixth
// digit are ignored); white (0xFFFFFF) for anything else.
int HtmlColorToColor(const QString& Text);

// Numeric fields of dialogs.

// The digits of Text, with a "-" kept only as the first character.
QString ExtractNumber(const QString& Text);
// What follows an optional "-" and the leading digits and dots, trimmed ("12px" gives "px").
QString ExtractUnit(const QString& Text);
// Every character a digit or "-" (true for empty text).
bool IsNumeric(const QString& Text);
// 1-based index of the first entry of a "description|mask|..." filter whose mask contains Ext;
// 1 when none does. An empty Ext picks the first entry with a one-character mask, else the last.
int FilterIndexOf(const QString& Ext, const QString& Filter);

// Text positions (QPoint: x column, y line).

void MinTextPoint(const QPoint& A, const QPoint& B, QPoint& R); // A when equal
void MaxTextPoint(const QPoint& A, const QPoint& B, QPoint& R); // B when equal
bool SameTextPoint(const QPoint& A, const QPoint& B);
// True when B lies before A.
bool TextPointLess(const QPoint& A, const QPoint& B);
bool IsValidTextPoint(const QPoint& P);
