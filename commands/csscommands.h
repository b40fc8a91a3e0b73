#pragma once
// The CSS menu and toolbar commands: the rule commands (create, duplicate, delete, braces,
// @import, @media, selecting a rule or its declarations), the formatting toggles and values
// (bold, italic, underline, alignment, colours, line height, font), the value dialogs (box,
// gradient, text shadow), the style-sheet wizard and the reference. Where a value goes follows
// the code at the caret: the rule in CSS, the style attribute in a tag, a wrapping element
// elsewhere. The text edits of rules and tags and the dialogs are the authoring tools'
// (commands/authoring.h).
#include "language/stylesheet.h"

#include <QString>
#include <QStringList>

class TChildForm;
class TDataActions;
class TLarkwell;

// Connects the commands; the names connected.
QStringList ConnectCssCommands(TDataActions& Actions, TLarkwell& Window);

// The CSS rules of Form's text (a style sheet's, or the style elements' of a markup document),
// with 1-based positions over Form.CrLfText().
TStyleSelectors DocumentCssRules(TChildForm& Form);
