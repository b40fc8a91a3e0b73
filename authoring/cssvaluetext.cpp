#include "authoring/cssvaluetext.h"

#include "language/cssdeclarations.h"

#include <QStringList>

#include <cmath>

namespace {

bool IsDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}

// The value without its first "!important", split at blanks, empty pieces left out.
QStringList SidePieces(const QString& Value) {
    QString text = Value;
    const qsizetype important = text.indexOf(QLatin1String("!important"), 0, Qt::CaseInsensitive);
    if (important >= 0)
        text.remove(important, 10);
    return text.split(u' ', Qt::SkipEmptyParts);
}

} // namespace

TCssNumberText ReadCssNumber(const QString& Value) {
    TCssNumberText result;
    qsizetype i = 0;
    QString number;
    bool digits = false;
    bool point = false;
    const QString text = Value.trimmed();
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        result.Negative = text[i] == u'-';
        if (result.Negative)
            number += u'-';
        ++i;
    }
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            number += c;
            digits = true;
            if (point)
                ++result.Decimals;
        } else if (c == u'.' && !point) {
            // ".5" and "-.5" are written "0.5" and "-0.5".
            if (!digits)
                number += u'0';
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) {
        result.Negative = false;
        result.Decimals = 0;
        result.Unit = text;
        return result;
    }
    result.Number = number;
    result.Unit = text.mid(i).trimmed();
    return result;
}

QString CssNumberPart(const QString& Value) {
    return ReadCssNumber(Value).Number;
}

QString StepCssNumber(const QString& Value, int Delta) {
    const TCssNumberText n = ReadCssNumber(Value);
    const double value = (n.Number.isEmpty() ? 0.0 : n.Number.toDouble()) + Delta;
    QString out = QString::number(value, 'f', n.Decimals);
    // "-0.0" after stepping down from 0.5 and back reads better without its sign.
    if (out.startsWith(u'-') && out.mid(1).toDouble() == 0.0)
        out.remove(0, 1);
    // A unit of letters or "%" stays; anything else after the number was no unit.
    if (n.Number.isEmpty())
        return out;
    for (QChar c : n.Unit)
        if (!c.isLetter() && c != u'%')
            return out;
    return out + n.Unit;
}

QString AddPxUnit(const QString& Value) {
    if (Value.isEmpty() || Value == QLatin1String("0"))
        return Value;
    const TCssNumberText n = ReadCssNumber(Value);
    if (n.Number.isEmpty() || !n.Unit.isEmpty() || Value.trimmed() != Value)
        return Value;
    return Value + QLatin1String("px");
}

QString StripPxUnit(const QString& Value) {
    if (Value.isEmpty())
        return Value;
    const TCssNumberText n = ReadCssNumber(Value);
    if (n.Number.isEmpty() || n.Unit != QLatin1String("px"))
        return Value;
    return n.Number;
}

bool SplitBoxSides(const QString& Value, QString& Top, QString& Right, QString& Bottom,
                   QString& Left) {
    const QStringList pieces = SidePieces(Value);
    if (pieces.size() < 2)
        return false;
    QStringList sides;
    for (const QString& piece : pieces)
        sides << StripPxUnit(piece);
    Top = sides[0];
    Right = sides[1];
    Bottom = sides.size() >= 3 ? sides[2] : sides[0];
    Left = sides.size() >= 4 ? sides[3] : sides[1];
    return true;
}

bool IsSingleValue(const QString& Value) {
    return SidePieces(Value).size() < 2;
}

QString JoinBoxSides(const QString& Top, const QString& Right, const QString& Bottom,
                     const QString& Left) {
    if (Top == Right && Top == Bottom && Top == Left)
        return Top;
    if (Top == Bottom && Right == Left)
        return Top + u' ' + Left;
    return QStringList{Top, Right, Bottom, Left}.join(u' ');
}

bool IsBorderWidthPart(const QString& Part) {
    const QString lower = Part.trimmed().toLower();
    if (lower == QLatin1String("thin") || lower == QLatin1String("medium") ||
        lower == QLatin1String("thick") || lower.startsWith(QLatin1String("calc(")))
        return true;
    const TCssNumberText n = ReadCssNumber(lower);
    if (n.Number.isEmpty())
        return false;
    for (QChar c : n.Unit)
        if (!(c >= u'a' && c <= u'z'))
            return false;
    return true;
}

bool IsBorderStylePart(const QString& Part) {
    static const QStringList styles = {QStringLiteral("none"),   QStringLiteral("hidden"),
                                       QStringLiteral("dotted"), QStringLiteral("dashed"),
                                       QStringLiteral("solid"),  QStringLiteral("double"),
                                       QStringLiteral("groove"), QStringLiteral("ridge"),
                                       QStringLiteral("inset"),  QStringLiteral("outset")};
    return styles.contains(Part.trimmed().toLower());
}

void ParseBorderValue(const QString& Value, QString& Width, QString& Style, QString& Color) {
    QStringList parts;
    SplitCssValue(Value, parts);
    for (const QString& part : std::as_const(parts)) {
        if (IsBorderStylePart(part))
            Style = part.trimmed().toLower();
        else if (IsBorderWidthPart(part))
            Width = StripPxUnit(part.trimmed());
        else
            Color = part.trimmed();
    }
}

QString JoinBorderValue(const QString& Width, const QString& Style, const QString& Color) {
    if (Style.isEmpty())
        return QString();
    QString out = (AddPxUnit(Width) + u' ' + Style).trimmed();
    return (out + u' ' + Color).trimmed();
}

QString JoinShadowValue(bool Inset, const QString& X, const QString& Y, const QString& Blur,
                        const QString& Spread, const QString& Color) {
    const auto zero = [](const QString& V) { return V.isEmpty() || V == QLatin1String("0"); };
    if (zero(X) && zero(Y) && Blur.isEmpty() && Spread.isEmpty())
        return QString();
    QString out = Inset ? QStringLiteral("inset ") : QString();
    out += AddPxUnit(X.isEmpty() ? QStringLiteral("0") : X) + u' ' +
           AddPxUnit(Y.isEmpty() ? QStringLiteral("0") : Y);
    if (!Blur.isEmpty())
        out += u' ' + AddPxUnit(Blur);
    if (!Spread.isEmpty())
        out += u' ' + AddPxUnit(Spread);
    if (!Color.isEmpty())
        out += u' ' + Color;
    return out.trimmed();
}

TBoxShadowParts ParseBoxShadow(const QString& Shadow) {
    TBoxShadowParts result;
    QStringList parts;
    SplitCssValue(Shadow, parts);
    for (QString& part : parts)
        part = part.trimmed();
    parts.removeAll(QString());
    // "inset" may stand first or last; the colour may stand anywhere outside the lengths.
    QStringList lengths;
    for (const QString& part : std::as_const(parts)) {
        if (part.compare(QLatin1String("inset"), Qt::CaseInsensitive) == 0)
            result.Inset = true;
        else if (IsBorderWidthPart(part) && lengths.size() < 4)
            lengths << StripPxUnit(part);
        else
            result.Color = part;
    }
    if (lengths.size() >= 2) {
        result.X = lengths[0];
        result.Y = lengths[1];
    }
    if (lengths.size() >= 3)
        result.Blur = lengths[2];
    if (lengths.size() >= 4)
        result.Spread = lengths[3];
    return result;
}
