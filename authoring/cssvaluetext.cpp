/*
 * Takes CSS values apart into the parts a dialog edits and writes such parts back as text.
 * ReadCssNumber is the base: stepping, the handling of "px" and the width test build on its split
 * into number and rest. Border and shadow values are cut by SplitCssValue, and each part is then
 * sorted by its form; the lengths of a shadow get their meaning from their order. CssValuePieces
 * is a separate scanner that records offsets, which FrameCssValue uses to cut a value without
 * losing a character. ChangedDeclarations needs those frames to carry "!important" over to edited
 * values.
 */
#include "authoring/cssvaluetext.h"

#include "language/cssdeclarations.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Only ASCII digits count; QChar::isDigit would also take the digits of other scripts.
bool IsDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}

// The value without its first "!important", split at blanks, empty pieces left out.
QStringList SidePieces(const QString& Value) {
    QString text = Value;
    const qsizetype important = text.indexOf(QLatin1String("!important"), 0, Qt::CaseInsensitive);
    if (important >= 0)
        text.remove(important, 10);
    // Leaving out empty parts makes a run of blanks count as one and hides the blank left in front
    // of a removed mark: "1px 2px !important" gives two pieces.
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
    // A "+" is stepped over without being copied, so "+5px" reads as "5".
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        result.Negative = text[i] == u'-';
        if (result.Negative)
            number += u'-';
        ++i;
    }
    // The loop leaves i on the first character that does not belong to the number, and the unit is
    // cut from there: "1.5.2" stops at the second point, with Number "1.5" and Unit ".2".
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
    // A sign or a point alone is no number. The local text may already hold "-" or "0." by now, so
    // it is thrown away, the sign is taken back and the whole text becomes the Unit. Callers
    // recognise this case by the empty Number.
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
    // The decimals read set the precision written, so a fraction keeps its length: "1.50em" plus 1
    // is 2.5 and comes out as "2.50em".
    QString out = QString::number(value, 'f', n.Decimals);
    // "-0.0" after stepping down from 0.5 and back reads better without its sign.
    if (out.startsWith(u'-') && out.mid(1).toDouble() == 0.0)
        out.remove(0, 1);
    // A unit of letters or "%" stays; anything else after the number was no unit.
    if (n.Number.isEmpty())
        return out;
    // One other character drops the whole rest: "12px solid" stepped by 1 gives "13", because of
    // the blank in "px solid".
    for (QChar c : n.Unit)
        if (!c.isLetter() && c != u'%')
            return out;
    return out + n.Unit;
}

QString AddPxUnit(const QString& Value) {
    if (Value.isEmpty() || Value == QLatin1String("0"))
        return Value;
    const TCssNumberText n = ReadCssNumber(Value);
    // The last test keeps "px" from being glued on behind a blank, so "12 " comes back as it is.
    // The unit is added to the source text and not to the parsed number: ".5" becomes ".5px".
    if (n.Number.isEmpty() || !n.Unit.isEmpty() || Value.trimmed() != Value)
        return Value;
    return Value + QLatin1String("px");
}

QString StripPxUnit(const QString& Value) {
    if (Value.isEmpty())
        return Value;
    const TCssNumberText n = ReadCssNumber(Value);
    // The comparison is case-sensitive, so "12PX" stays whole. A match returns the parsed number,
    // which turns ".5px" into "0.5" and "+3px" into "3".
    if (n.Number.isEmpty() || n.Unit != QLatin1String("px"))
        return Value;
    return n.Number;
}

bool SplitBoxSides(const QString& Value, QString& Top, QString& Right, QString& Bottom,
                   QString& Left) {
    const QStringList pieces = SidePieces(Value);
    // On false the four outputs keep what the caller had in them.
    if (pieces.size() < 2)
        return false;
    QStringList sides;
    for (const QString& piece : pieces)
        sides << StripPxUnit(piece);
    // A missing bottom copies the top and a missing left copies the right: "1px 2px 3px" gives 1,
    // 2, 3, 2. Pieces after the fourth are ignored.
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
    // Sides are compared as text, so "0" and "0px" count as different. 1, 2, 1, 2 becomes "1 2",
    // while 1, 2, 3, 2 is written with all four values. No unit is added here.
    if (Top == Right && Top == Bottom && Top == Left)
        return Top;
    if (Top == Bottom && Right == Left)
        return Top + u' ' + Left;
    return QStringList{Top, Right, Bottom, Left}.join(u' ');
}

bool IsBorderWidthPart(const QString& Part) {
    // Lower case comes first so that the a to z test on the unit also takes "2PX".
    const QString lower = Part.trimmed().toLower();
    if (lower == QLatin1String("thin") || lower == QLatin1String("medium") ||
        lower == QLatin1String("thick") || lower.startsWith(QLatin1String("calc(")))
        return true;
    const TCssNumberText n = ReadCssNumber(lower);
    // A colour such as "#ff0000" has no digit in front and is refused here, which lets
    // ParseBorderValue and ParseBoxShadow take it as the colour.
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

// An output is written only when a part of its kind turns up, so the caller must clear all three
// first if old text must not remain. What is neither a style nor a width is taken for the colour.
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
    // The trims take off the blanks that an empty width or colour would leave, so a style of
    // "solid" alone gives "solid".
    QString out = (AddPxUnit(Width) + u' ' + Style).trimmed();
    return (out + u' ' + Color).trimmed();
}

QString JoinShadowValue(bool Inset, const QString& X, const QString& Y, const QString& Blur,
                        const QString& Spread, const QString& Color) {
    // An offset counts as zero only when it is empty or exactly "0"; "0px" still writes a shadow.
    const auto zero = [](const QString& V) { return V.isEmpty() || V == QLatin1String("0"); };
    if (zero(X) && zero(Y) && Blur.isEmpty() && Spread.isEmpty())
        return QString();
    QString out = Inset ? QStringLiteral("inset ") : QString();
    // An empty offset is written as "0" because lengths are told apart by place: an empty X, Y "2"
    // and colour "red" give "0 2px red".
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
    // An empty part would reach the last branch of the loop below and overwrite a colour already
    // found.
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
    // Lengths go by order: "2px 4px 6px red" gives X "2", Y "4" and Blur "6", with Spread left
    // empty. A single length sets nothing.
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

namespace {

bool IsValueBlank(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

// The end of the quoted string opening at From (the offset after its closing quote).
int SkipCssString(const QString& Value, int From) {
    // From must stand on the opening quote, as that character decides which quote closes the
    // string.
    const QChar quote = Value[From];
    int i = From + 1;
    while (i < Value.size() && Value[i] != quote) {
        // A backslash takes the next character with it, so an escaped quote does not close the
        // string.
        if (Value[i] == u'\\')
            ++i;
        ++i;
    }
    // A backslash at the very end moves i past the text, and an unclosed string has no quote to
    // step over; the limit keeps the offset within Value.
    return std::min(int(Value.size()), i + 1);
}

// The end of the comment opening at From.
int SkipCssComment(const QString& Value, int From) {
    const qsizetype close = Value.indexOf(QLatin1String("*/"), From + 2);
    return close < 0 ? int(Value.size()) : int(close) + 2;
}

bool CommentAt(const QString& Value, int At) {
    return At + 1 < Value.size() && Value[At] == u'/' && Value[At + 1] == u'*';
}

} // namespace

QList<TCssValuePiece> CssValuePieces(const QString& Value) {
    QList<TCssValuePiece> pieces;
    const int size = int(Value.size());
    const auto add = [&](TCssValuePiece::TKind Kind, int Start, int End) {
        TCssValuePiece piece;
        piece.Kind = Kind;
        piece.Start = Start;
        piece.Length = End - Start;
        piece.Text = Value.mid(Start, End - Start);
        pieces << piece;
    };
    int i = 0;
    // A comment is tested before a lone "/", or its opener would be read as a Slash. As an
    // example, "url(a b)/2 red!important" gives the Word "url(a b)", a Slash, the Words "2" and
    // "red", and Important.
    while (i < size) {
        const QChar c = Value[i];
        if (IsValueBlank(c)) {
            ++i;
            continue;
        }
        if (CommentAt(Value, i)) {
            const int end = SkipCssComment(Value, i);
            add(TCssValuePiece::Comment, i, end);
            i = end;
            continue;
        }
        if (c == u'/') {
            add(TCssValuePiece::Slash, i, i + 1);
            ++i;
            continue;
        }
        if (c == u'!') {
            // "!important", blanks allowed after the "!".
            int j = i + 1;
            while (j < size && IsValueBlank(Value[j]))
                ++j;
            // Near the end mid() returns fewer than nine characters and the comparison fails, so j
            // + 9 cannot pass the end. Without a match i has not moved, and the "!" starts a word.
            if (Value.mid(j, 9).compare(QLatin1String("important"), Qt::CaseInsensitive) == 0) {
                add(TCssValuePiece::Important, i, j + 9);
                i = j + 9;
                continue;
            }
        }
        // A word: up to a blank, a comment, a "/" or a "!" outside groups and strings.
        const int start = i;
        int depth = 0;
        // Blanks, "/" and "!" end the word only at depth 0. Strings are skipped whole, so a ")"
        // inside quotes does not change the depth.
        while (i < size) {
            const QChar d = Value[i];
            if (d == u'"' || d == u'\'') {
                i = SkipCssString(Value, i);
                continue;
            }
            if (d == u'\\') {
                // An escape keeps the next character in the word, even a blank or a parenthesis;
                // the limit covers a backslash that ends the value.
                i = std::min(size, i + 2);
                continue;
            }
            if (CommentAt(Value, i)) {
                // Outside a group a comment ends the word and becomes its own piece; inside one it
                // stays in the word's text.
                if (depth == 0)
                    break;
                i = SkipCssComment(Value, i);
                continue;
            }
            if (d == u'(') {
                ++depth;
            } else if (d == u')') {
                // A stray ")" stays in the word. A depth below 0 would keep later blanks from
                // ending it.
                if (depth > 0)
                    --depth;
            } else if (depth == 0 && (IsValueBlank(d) || d == u'/' || (d == u'!' && i > start))) {
                // The test i > start lets a word begin with a "!" that opened no "!important";
                // without it the scan would stop before taking a character.
                break;
            }
            ++i;
        }
        if (i == start)
            ++i;
        add(TCssValuePiece::Word, start, i);
    }
    return pieces;
}

TCssValueFrame FrameCssValue(const QString& Value) {
    const QList<TCssValuePiece> pieces = CssValuePieces(Value);
    qsizetype first = 0;
    while (first < pieces.size() && pieces[first].Kind == TCssValuePiece::Comment)
        ++first;
    // last can fall to first - 1, which marks an empty core.
    qsizetype last = pieces.size() - 1;
    while (last >= first && (pieces[last].Kind == TCssValuePiece::Comment ||
                             pieces[last].Kind == TCssValuePiece::Important))
        --last;
    TCssValueFrame frame;
    if (last < first) {
        // Nothing but comments and "!important": it all trails an empty value.
        const int start = pieces.isEmpty() ? int(Value.size()) : pieces.first().Start;
        frame.Lead = Value.left(start);
        frame.Trail = Value.mid(start);
        return frame;
    }
    const int coreStart = pieces[first].Start;
    const int coreEnd = pieces[last].Start + pieces[last].Length;
    frame.Lead = Value.left(coreStart);
    frame.Core = Value.mid(coreStart, coreEnd - coreStart);
    frame.Trail = Value.mid(coreEnd);
    return frame;
}

QStringList ChangedDeclarations(const QStringList& Before, const QStringList& After,
                                const QStringList& Declarations) {
    // Maps each name, in lower case, to its trimmed value. Lines without "=" or with nothing
    // before it are skipped, and of two lines with the same name the later wins.
    const auto read = [](const QStringList& Lines) {
        QHash<QString, QString> values;
        for (const QString& line : Lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                values.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
        }
        return values;
    };
    const QHash<QString, QString> before = read(Before);
    const QHash<QString, QString> original = read(Declarations);
    QStringList changed;
    for (const QString& line : After) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        if (before.contains(name) && before.value(name) == value)
            continue;
        // An empty value for a name Before lacks sets nothing and is left out. Where Before had a
        // value, the empty one goes out as "name=", which reports the clearing.
        if (!before.contains(name) && value.isEmpty())
            continue;
        // Only the trail is searched, so the words inside a quoted string of the core do not
        // count. "color=red !important" in Declarations and "color=blue" in After give "color=blue
        // !important".
        const TCssValueFrame was = FrameCssValue(original.value(name));
        const bool important =
            was.Trail.contains(QLatin1String("!important"), Qt::CaseInsensitive) ||
            was.Trail.contains(QLatin1String("! important"), Qt::CaseInsensitive);
        // An emptied value gets no mark, and one that brings its own is not marked twice.
        if (important && !value.isEmpty() && !FrameCssValue(value).Trail.contains(u'!'))
            value += QLatin1String(" !important");
        // The name goes out as After spells it; the lower-case form serves the lookups.
        changed << line.left(eq) + u'=' + value;
    }
    return changed;
}
