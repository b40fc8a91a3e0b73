#include "authoring/cssvaluetext.h"

QString ReadCssNumber(const QString& Text) {
    QString out;
    bool point = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c.isDigit() && c.unicode() < 128)
            out += c;
        else if (c == u'-' && out.isEmpty())
            out += c;
        else if (c == u'.' && !point) {
            point = true;
            out += c;
        }
    }
    return out;
}
