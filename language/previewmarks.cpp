#include "language/previewmarks.h"

#include <array>

QString FixProtocolRelativeUrls(const QString& Text) {
    static const std::array<QString, 4> Openings = {
        QStringLiteral("href=\"//"), QStringLiteral("src=\"//"), QStringLiteral("href='//"),
        QStringLiteral("src='//")};
    QString result = Text;
    qsizetype from = 0;
    while (from < result.size()) {
        qsizetype found = -1;
        qsizetype length = 0;
        for (const QString& opening : Openings) {
            const qsizetype at = result.indexOf(opening, from);
            if (at >= 0 && (found < 0 || at < found)) {
                found = at;
                length = opening.size();
            }
        }
        if (found < 0)
            break;
        // Inside a tag only when the nearest "<" or ">" before the opening is a "<".
        qsizetype back = found - 1;
        while (back >= 0 && result[back] != u'<' && result[back] != u'>')
            --back;
        const qsizetype slashes = found + length - 2;
        if (back >= 0 && result[back] == u'<') {
            result.insert(slashes, QLatin1String("http:"));
            // The next search starts at the inserted scheme, which no opening matches.
            from = slashes;
        } else {
            from = found + length;
        }
    }
    return result;
}
