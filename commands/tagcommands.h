#pragma once
// The HTML menu's tag dialog commands: hyperlink, image, line, list, table and cell, the form
// and its controls, frames, base, inline frame, the meta tags, the style-sheet link and the
// paragraph style. With the caret in an element of the command's kind the dialog edits that
// element; otherwise it inserts a new one; Shift inserts a bare element without a dialog.
// The dialogs and the edits of the tag at the caret are the authoring tools'
// (commands/authoring.h), run through the tag-dialog glue (commands/tagdialogs.h).
#include <QString>
#include <QStringList>

class TDataActions;
class TLarkwell;

// Connects the commands and registers their editors for "Edit this HTML Tag"; the names
// connected.
QStringList ConnectTagCommands(TDataActions& Actions, TLarkwell& Window);

// Runs one of them as its menu item does (Shift read through CommandShiftHeld); false for a name
// that is not one of them.
bool RunTagCommand(const QString& Name);

// A mail link's new address taken with the old link's other parameters: the query of NewHref is
// kept (its address, its subject and whatever else it names), and each parameter of OldHref
// that NewHref lacks, other than the subject, is carried over in order; "?" before the first
// parameter and "&" between. NewHref is returned as it is when either is no "mailto:" address.
QString MergeMailParameters(const QString& NewHref, const QString& OldHref);

// The bare table skeleton that Shift inserts round the selection, indented by Indent.
void TableSkeleton(const QString& Indent, QString& Open, QString& Close);
