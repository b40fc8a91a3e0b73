#pragma once
// Small routines the dialogs, panels and settings code share: escaping of text for name=value
// stores, recent lists, lists kept in the settings store, list-view editing, form placement,
// file-dialog helpers, the pixel rulers of the previews, colour swatch panels and a tree dump.
// Each routine works on the objects it is given and keeps no state of its own.
#include <QString>
#include <QStringList>

// Makes a text safe as a name or value of a name=value line: "\" becomes "\\", "=" "\e", a
// CR LF "\n", a lone LF "\l", a lone CR "\r" and a tab "\t".
QString EscapeSettingString(const QString& Text);
// Reverses EscapeSettingString: after a "\", "n" gives CR LF, "l" LF, "r" CR, "t" a tab, "e"
// "=", and any other character itself; a "\" at the very end is dropped.
QString UnescapeSettingString(const QString& Text);

// The filter text of a file dialog from name=value lines of dialog types: for each line its
// name, "|", its value, "|" (so the text ends with "|").
QString BuildDialogFilter(const QStringList& Types);

// A comma text as the settings' lists store it: items separated by "," or by blanks outside
// double quotes; a quoted item may hold both, with "" standing for one quote.
QStringList ParseCommaText(const QString& Text);
// The comma text of Items: an item that is empty or holds a blank, a comma, a quote or a
// control character is quoted.
QString BuildCommaText(const QStringList& Items);
// Item N (from 0) of Text read as a comma text; empty when there is no such item.
QString GetCommaTextItem(const QString& Text, int N);
