/*
 * Reads favourite font lists by scanning the ini text line by line, and saves them by dropping the
 * old section and appending a new one at the end.
 */
#include "commands/cssfonts.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"

namespace {
const QString FontsFile = QStringLiteral("cssfonts.ini");
const QString FontsSection = QStringLiteral("Fonts");
} // namespace

QStringList CssFontFavourites(const QString& SettingsFolder) {
    QStringList fonts;
    const QString text = TryLoadTextFile(SettingsFolder + FontsFile);
    bool inFonts = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        // Any header line switches the state, so a later section ends the reading; "[FONTS]"
        // matches too.
        if (line.startsWith(u'[') && line.endsWith(u']'))
            inFonts = line.compare(QLatin1String("[Fonts]"), Qt::CaseInsensitive) == 0;
        else if (inFonts && !line.isEmpty() && !line.startsWith(u';'))
            fonts << line;
    }
    return fonts;
}

bool SaveCssFontFavourites(const QString& SettingsFolder, const QStringList& Fonts) {
    try {
        TMemDataFile file(SettingsFolder + FontsFile);
        // Erased before the lines are fetched, otherwise the old lists would stay beside the new
        // ones.
        file.EraseSection(FontsSection);
        QStringList lines;
        file.GetStrings(lines);
        lines << QLatin1Char('[') + FontsSection + QLatin1Char(']');
        // Line breaks inside an entry become spaces, so one list stays one line.
        for (const QString& font : Fonts)
            lines << font.simplified();
        file.SetStrings(lines);
        file.UpdateFile();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
