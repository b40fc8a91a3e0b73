#include "shell/interfacehelpers.h"

QString EscapeSettingString(const QString& Text) {
    QString out;
    out.reserve(Text.size() + Text.size() / 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '=':
            out += QLatin1String("\\e");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n')) {
                out += QLatin1String("\\n");
                ++i;
            } else {
                out += QLatin1String("\\r");
            }
            break;
        case '\n':
            out += QLatin1String("\\l");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString UnescapeSettingString(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= Text.size())
            break;
        switch (Text[i].unicode()) {
        case 'n':
            out += QLatin1String("\r\n");
            break;
        case 'l':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'e':
            out += QLatin1Char('=');
            break;
        default:
            out += Text[i];
        }
    }
    return out;
}

QString BuildDialogFilter(const QStringList& Types) {
    QString out;
    for (const QString& line : Types) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        out += name + QLatin1Char('|') + value + QLatin1Char('|');
    }
    return out;
}

QStringList ParseCommaText(const QString& Text) {
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    const auto skipBlanks = [&] {
        while (i < n && Text[i].unicode() <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (Text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (Text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && Text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text[i++];
            }
            // Anything glued to the closing quote belongs to the same item.
            while (i < n && Text[i].unicode() > ' ' && Text[i] != QLatin1Char(','))
                item += Text[i++];
        } else {
            while (i < n && Text[i].unicode() > ' ' && Text[i] != QLatin1Char(','))
                item += Text[i++];
        }
        items.append(item);
        skipBlanks();
        if (i < n && Text[i] == QLatin1Char(',')) {
            ++i;
            skipBlanks();
            // A comma at the very end still ends an (empty) item.
            if (i >= n)
                items.append(QString());
        }
    }
    return items;
}

QString BuildCommaText(const QStringList& Items) {
    QStringList parts;
    parts.reserve(Items.size());
    for (const QString& item : Items) {
        bool quote = item.isEmpty();
        for (const QChar c : item) {
            if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        }
        if (!quote) {
            parts.append(item);
            continue;
        }
        QString quoted = item;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        parts.append(QLatin1Char('"') + quoted + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char(','));
}

QString GetCommaTextItem(const QString& Text, int N) {
    const QStringList items = ParseCommaText(Text);
    return N >= 0 && N < items.size() ? items[N] : QString();
}
