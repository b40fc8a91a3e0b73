#pragma once
// The Edit and Script menus' commands on the text of the active editor: case conversion (column
// selections too), line and block comments by the code at the caret, the bracket commands,
// smart paste, the parameter hint on request, Find Declaration, Open Linked File and Update IMG
// Size; and the help for the item at the caret (the language references).
#include <QString>
#include <QStringList>

class TDataActions;
class TLarkwell;

// Connects the commands (and the help for the current item); the names connected.
QStringList ConnectTextCommands(TDataActions& Actions, TLarkwell& Window);

// The case of a selection: lower and upper by the system's locale; capitalised as
// CapitalizeWords does, the blanks at its ends kept.
QString UpperCaseText(const QString& Text);
QString LowerCaseText(const QString& Text);
QString CapitalizedText(const QString& Text);
// The next case of Toggle Character Case: lower case becomes capitalised, upper case lower,
// anything else upper.
QString ToggledCaseText(const QString& Text);

// The file name in a line of PHP code around character index Index (the character right of the
// caret, or the one left of it when that is a delimiter), trimmed; empty on a delimiter.
QString FileNameAtIndex(const QString& Line, int Index);
// A link resolved against the current project: its root folder, then each library folder; the
// first existing file, empty when none (or without a project).
QString ResolveLinkInProject(const QString& Link);

// The question before a link target that is not a web address is handed to the desktop.
QString LinkTargetQuestion(const QString& Target);
