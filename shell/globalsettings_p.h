#pragma once
// What the settings loader and the style store share: the record of stored values that did not
// read as their type, so that neither writes a default over the user's text.
#include <QString>

// The sub-key ("Settings", "Parsers\HTML" ...) the loader has open; bad values are listed under
// it.
void SetLoadingSubKey(const QString& SubKey);
const QString& LoadingSubKey();

// Lists Path ("Sub-key\Value") as unreadable; KeptText is the store text of the value the
// variable kept instead.
void NoteBadSettingValue(const QString& Path, const QString& KeptText);
// False when Path's stored text was unreadable at load and Text is still what the variable
// kept then: writing it would replace the user's text with a default. Once the variable
// changed, the answer is true from then on.
bool ShouldWriteSetting(const QString& Path, const QString& Text);

// The key path of a sub-key of the program's settings ("\Software\...\7.0\" + SubKey).
QString SettingsKeyPath(const QString& SubKey);
