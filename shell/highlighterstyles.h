#pragma once
// The program's own set-up of a highlighter: which rule file a file name gets and the default
// colours and font styles of the rule file's token styles, in the dark and the light mode. The
// rule files name their tokens only; without these defaults every token would paint in the
// preset's plain black.
#include "editor/model/easyparserstyles.h"

#include <QString>

// The highlighter component name ("PHPParser", "HTMLParser" ...) for a file name: its file-type
// group's (InitFileTypeGroups must have run), else the highlighter of a language without a group
// (Python, Ruby, Perl); empty when no highlighter fits.
QString HighlighterForFile(const QString& FileName);

// Applies the default token styles of the highlighter named Name (as HighlighterForFile
// returns it) to Parser, whose rules are already set, in the colours of the dark or the light
// mode. Entries naming a style the rules do not have are skipped; a later entry for the same
// style wins. Returns the number of styles set.
int ApplyDefaultHighlighterStyles(TEasyEditorParser& Parser, const QString& Name,
                                  bool Dark = false);
