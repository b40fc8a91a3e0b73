/*
 * Holds the single set of service hooks and converts AI engine names between their plain and
 * thinking forms; a name without a counterpart passes through unchanged.
 */
#include "commands/preferenceservices.h"

#include "shell/globalsettings.h"

#include <QRegularExpression>

TPreferencesServices& PreferencesServices() {
    // Built on the first call and shared by every caller, so a hook set through the reference is
    // seen everywhere.
    static TPreferencesServices services;
    return services;
}

QString PlainEngineName(const QString& Name) {
    if (Name == QLatin1String("Claude Opus thinking"))
        return QStringLiteral("Claude Opus");
    if (Name == QLatin1String("Claude Sonnet thinking"))
        return QStringLiteral("Claude Sonnet");
    return Name;
}

QString ThinkingEngineName(const QString& Name) {
    if (Name == QLatin1String("Claude Opus"))
        return QStringLiteral("Claude Opus thinking");
    if (Name == QLatin1String("Claude Sonnet"))
        return QStringLiteral("Claude Sonnet thinking");
    return Name;
}

QStringList EngineListWithoutThinking() {
    QStringList names;
    for (const QString& line : AIModelListText.split(
             QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
        // Trimmed first, as the name comparison is exact. A plain name and its thinking variant
        // give one entry, placed where the first of them stood.
        const QString plain = PlainEngineName(line.trimmed());
        if (!plain.isEmpty() && !names.contains(plain))
            names << plain;
    }
    return names;
}
