#pragma once
// The two texts the "ide_info" tool hands the model about the program, written by the build
// (make-ai-ide-data) beside the program as scripts/aichat/data/ide_help.dat and
// ide_preferences_settings.dat: the commands of the command table by category with what each
// does and its default key, and the Preferences' pages with the settings each one shows.
#include <QStringList>

class TfmPreferences;

// One line per category, then one line per command of it: caption, what it does, default key.
QStringList BuildIdeHelpLines();
// One line per page ("Page: caption"), then its settings' texts indented, in the page's order.
QStringList BuildPreferencesLines(TfmPreferences& Dialog);
