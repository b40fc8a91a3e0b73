#pragma once
// The favourite font lists of "cssfonts.ini" in the settings folder (section [Fonts], one
// comma-separated list a line, in the user's order): the CSS toolbar's font list offers them
// and the font dialog edits them.
#include <QString>
#include <QStringList>

// The lists, empty when the file is missing or unreadable.
QStringList CssFontFavourites(const QString& SettingsFolder);
// Rewrites the section [Fonts] with Fonts (duplicates kept), keeping the file's other
// sections; false when the file could not be written.
bool SaveCssFontFavourites(const QString& SettingsFolder, const QStringList& Fonts);
