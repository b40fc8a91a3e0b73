/*
 * Takes gradient calls out of CSS declaration values into records, and writes such records back as
 * CSS in the standard, the vendor-prefixed or the old -webkit-gradient syntax. A reader lets
 * FindCall cut the call into lower-cased arguments and put the marker "(!!!)" in its place, has
 * Fill copy the common fields, then turns direction and stops into the record's terms and appends
 * it to the caller's list. The writers build the call for the record's FunctionName and set it
 * where the marker stands, so the rest of the value survives. The unit lists from
 * ReadGradientUnits must be at hand before the linear and radial readers run, as they tell angles
 * and lengths from other words.
 */
#include "language/cssgradients.h"

#include "foundation/datafiles.h"
#include "language/cssreaders.h"

#include <cmath>

namespace {

// A gradient call in a declaration value: its arguments, lower-cased and trimmed, and the
// value with the call replaced by "(!!!)".
struct TCall {
    QStringList Args;
    QString Value;
};

// Only the first place where Name stands is tried. A value that has "-" directly before the name
// anywhere is refused, so that "linear-gradient" is not found inside "-webkit-linear-gradient". On
// success Args has at least one entry, an empty one for "()".
bool FindCall(const QString& Value, const QString& Name, TCall& Call) {
    const QString v = Value.toLower();
    const QString name = Name.toLower();
    const qsizetype at = v.indexOf(name);
    if (at < 0 || v.contains(u'-' + name))
        return false;
    qsizetype p = at + name.size();
    while (p < v.size() && v[p].isSpace())
        ++p;
    if (p >= v.size() || v[p] != u'(')
        return false;
    ++p;
    // Counts parentheses opened inside the call, so that only its own commas split:
    // "linear-gradient(top, rgb(1, 2, 3), red)" gives "top", "rgb(1, 2, 3)" and "red".
    int depth = 0;
    qsizetype argStart = p;
    for (; p < v.size(); ++p) {
        const QChar c = v[p];
        if (c == u'(') {
            ++depth;
        } else if (c == u')' && depth > 0) {
            --depth;
        } else if ((c == u',' || c == u')') && depth == 0) {
            Call.Args << v.mid(argStart, p - argStart).trimmed();
            argStart = p + 1;
            if (c == u')')
                break;
        }
    }
    if (p >= v.size())
        return false; // an unclosed call is left alone
    // The text around the call comes from Value, not from the lower-cased copy, and so keeps its
    // case: "url(A.png), linear-gradient(red, blue)" becomes "url(A.png), (!!!)".
    Call.Value = Value.left(at) + QStringLiteral("(!!!)") + Value.mid(p + 1);
    return true;
}

// Adds one entry to each list, so that a colour and its position share an index. The colour is
// read first because it may hold blanks itself, as in "rgb(1, 2, 3) 40%"; text that is no colour
// is cut at its first blank.
void AddStop(const QString& Arg, QStringList& Colors, QStringList& Percent) {
    int end = 0;
    TVldtnMsgs messages;
    QString color, position;
    if (CheckCssColor(1, Arg, end, messages)) {
        color = Arg.left(end - 1);
        position = Arg.mid(end - 1).trimmed();
    } else {
        const qsizetype blank = Arg.indexOf(u' ');
        color = blank < 0 ? Arg : Arg.left(blank);
        position = blank < 0 ? QString() : Arg.mid(blank).trimmed();
    }
    Colors << color;
    Percent << (Colors.size() == 1 && position.isEmpty() ? QStringLiteral("0%") : position);
}

// Must run after the last AddStop, as it fills the final position: "red, blue 40%, green" ends up
// with "0%", "40%" and "100%".
void EndStops(QStringList& Percent) {
    if (Percent.size() >= 2 && Percent.last().isEmpty())
        Percent.last() = QStringLiteral("100%");
}

template <class TRecord>
void Fill(TRecord& R, const TGradientSource& P, int Index, const QString& Name,
          const QString& Value) {
    const bool prefixed = Name.startsWith(u'-');
    // A prefixed function gets the end of the property's value as its position, a standard one the
    // start of the property's name, and AddedBeforeProperty tells the two apart.
    R.Position = prefixed ? P.PropertyValueEnd : P.PropertyNameStart;
    R.AddedBeforeProperty = !prefixed;
    R.PropertyIndex = Index;
    R.PropertyName = P.PropertyName.toLower();
    R.PropertyValue = Value;
    R.FunctionName = Name;
}

// The start and end sides from their flags.
struct TSides {
    bool StartTop = false, StartBottom = false, StartLeft = false, StartRight = false;
    bool EndTop = false, EndBottom = false, EndLeft = false, EndRight = false;
    // An axis counts only when start and end differ on it: from "left top" to "left bottom" gives
    // "top" and "bottom". The vertical side comes first, as in "top left".
    void Points(QString& From, QString& To) const {
        From.clear();
        To.clear();
        if (StartTop != EndTop || StartBottom != EndBottom) {
            From = StartTop ? QStringLiteral("top") : QStringLiteral("bottom");
            To = StartTop ? QStringLiteral("bottom") : QStringLiteral("top");
        }
        if (StartLeft != EndLeft || StartRight != EndRight) {
            const auto add = [](QString& S, const char* Side) {
                S += (S.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1String(Side);
            };
            add(From, StartLeft ? "left" : "right");
            add(To, StartLeft ? "right" : "left");
        }
    }
};

bool IsNumberOf(const QString& Arg, const QString& Units) {
    QString number;
    int end = 0;
    return CheckCssNumber(Arg, u"+-", number, u"<length>", Units, false, false, end);
}

bool IsStandard(const QString& Name) {
    return !Name.startsWith(u'-');
}

// A stop's position as written after its colour: a first "0%" or "0" and a last "100%" left
// out.
QString StopsText(const QStringList& Colors, const QStringList& Percent) {
    QStringList stops;
    for (qsizetype i = 0; i < Colors.size(); ++i) {
        // value() gives an empty text where Percent is shorter than Colors. Positions 0%, 50% and
        // 100% for red, blue and green are written as "red, blue 50%, green".
        QString pos = Percent.value(i);
        if ((i == 0 && (pos == u"0%" || pos == u"0")) || (i == Colors.size() - 1 && pos == u"100%"))
            pos.clear();
        stops << (pos.isEmpty() ? Colors[i] : Colors[i] + u' ' + pos);
    }
    return stops.join(QStringLiteral(", "));
}

// A position as a fraction (12.5% -> 0.125); false when it is not a percentage.
bool Fraction(const QString& Percent, double& Value) {
    if (!Percent.endsWith(u'%'))
        return false;
    bool ok = false;
    Value = Percent.chopped(1).trimmed().toDouble(&ok) / 100;
    return ok;
}

// A side as a point of the old syntax, which wants both coordinates: "top" is "left top",
// "right" is "right top".
QString WebkitPoint(const QString& Side) {
    const QString x =
        Side.contains(QLatin1String("right")) ? QStringLiteral("right") : QStringLiteral("left");
    const QString y =
        Side.contains(QLatin1String("bottom")) ? QStringLiteral("bottom") : QStringLiteral("top");
    return x + u' ' + y;
}

QString FractionText(double Value) {
    // Six significant digits without trailing zeros: a third is "0.333333", a half "0.5".
    return QString::number(Value, 'g', 6);
}

} // namespace

TGradientUnits ReadGradientUnits(const QString& FileName) {
    TGradientUnits units;
    try {
        const TMemDataFile file(FileName);
        units.Angle = file.ReadString(QStringLiteral("%units"), QStringLiteral("<angle>"));
        units.Length = file.ReadString(QStringLiteral("%units"), QStringLiteral("<length>"));
    } catch (...) {
        // An unreadable file reads as an empty one.
    }
    return units;
}

void ReadLinearGradient(const TGradientSource& Property, int Index, const QString& FunctionName,
                        const TGradientUnits& Units, QList<TGradientFound>& Found) {
    TCall call;
    if (!FindCall(Property.PropertyValue, FunctionName, call) || call.Args.isEmpty())
        return;
    TGradientFound g;
    Fill(g, Property, Index, FunctionName, call.Value);
    const QString first = call.Args.first();
    // The blank after "to" is required so that a colour such as "tomato" is not read as a
    // direction.
    const bool toForm =
        first.startsWith(QLatin1String("to")) && first.size() > 2 && first[2].isSpace();
    TSides s;
    const bool top = first.contains(QLatin1String("top"));
    const bool bottom = !top && first.contains(QLatin1String("bottom"));
    const bool left = first.contains(QLatin1String("left"));
    const bool right = !left && first.contains(QLatin1String("right"));
    // The vendor form names the start side, the "to" form the end side.
    const auto mark = [toForm](bool& Named, bool& Opposite, bool& ToNamed, bool& ToOpposite) {
        if (toForm)
            ToNamed = ToOpposite = true;
        else
            Named = Opposite = true;
    };
    // Both forms end in the same points: "to right" sets EndRight and StartLeft, the vendor form
    // "left" sets StartLeft and EndRight, and each gives PointFrom "left" and PointTo "right".
    if (top)
        mark(s.StartTop, s.EndBottom, s.EndTop, s.StartBottom);
    else if (bottom)
        mark(s.StartBottom, s.EndTop, s.EndBottom, s.StartTop);
    if (left)
        mark(s.StartLeft, s.EndRight, s.EndLeft, s.StartRight);
    else if (right)
        mark(s.StartRight, s.EndLeft, s.EndRight, s.StartLeft);
    int firstStop = 1;
    if (top || bottom || left || right) {
        s.Points(g.PointFrom, g.PointTo);
    } else if (IsNumberOf(first, Units.Angle)) {
        // An angle goes into both points. Equal points that are not empty are how
        // WriteLinearGradient knows an angle from a pair of sides.
        g.PointFrom = g.PointTo = first;
    } else {
        // The first argument is neither a side nor an angle, so it is already a colour stop.
        firstStop = 0;
    }
    for (qsizetype i = firstStop; i < call.Args.size(); ++i)
        AddStop(call.Args[i], g.Colors, g.Percent);
    EndStops(g.Percent);
    Found << g;
}

void ReadWebkitGradient(const TGradientSource& Property, int Index, QList<TGradientFound>& Found) {
    TCall call;
    const QString name = QStringLiteral("-webkit-gradient");
    if (!FindCall(Property.PropertyValue, name, call) || call.Args.size() < 3)
        return;
    if (call.Args[0].section(u' ', 0, 0) != u"linear")
        return;
    TGradientFound g;
    Fill(g, Property, Index, name, call.Value);
    TSides s;
    const QString& from = call.Args[1];
    const QString& to = call.Args[2];
    s.StartTop = from.contains(QLatin1String("top"));
    s.StartBottom = from.contains(QLatin1String("bottom"));
    s.StartLeft = from.contains(QLatin1String("left"));
    s.StartRight = from.contains(QLatin1String("right"));
    s.EndTop = to.contains(QLatin1String("top"));
    s.EndBottom = to.contains(QLatin1String("bottom"));
    s.EndLeft = to.contains(QLatin1String("left"));
    s.EndRight = to.contains(QLatin1String("right"));
    s.Points(g.PointFrom, g.PointTo);
    for (qsizetype i = 3; i < call.Args.size(); ++i) {
        const QString& arg = call.Args[i];
        if (!arg.startsWith(QLatin1String("color-stop(")) || !arg.endsWith(u')'))
            continue;
        // Cuts off the 11 characters of "color-stop(" and the final ")": "color-stop(0.5, red)"
        // has 20 characters, and mid(11, 8) gives "0.5, red". Only the first comma splits this, so
        // a colour may hold commas.
        const QString inner = arg.mid(11, arg.size() - 12);
        const qsizetype comma = inner.indexOf(u',');
        if (comma < 0)
            continue;
        QString position = inner.left(comma).trimmed();
        if (!position.contains(u'%')) {
            // A decimal fraction: 0.125 is 12.5%, not rounded to a whole percentage.
            bool ok = false;
            const double value = position.toDouble(&ok);
            if (ok)
                position = FractionText(value * 100) + u'%';
        }
        g.Percent << position;
        g.Colors << inner.mid(comma + 1).trimmed();
    }
    Found << g;
}

void ReadRadialGradient(const TGradientSource& Property, int Index, const QString& FunctionName,
                        const TGradientUnits& Units, QList<TRadGradientFound>& Found) {
    TCall call;
    if (!FindCall(Property.PropertyValue, FunctionName, call) || call.Args.isEmpty())
        return;
    TRadGradientFound g;
    Fill(g, Property, Index, FunctionName, call.Value);
    const QString lengths = Units.Length;
    // The older words "contain" and "cover" are stored under their current names. Without a
    // keyword the fields stay as they were, which is how the callers see that the argument was
    // something else.
    const auto shapeAndSize = [&](const QString& Arg) {
        if (Arg.contains(QLatin1String("circle")))
            g.GradShape = QStringLiteral("circle");
        else if (Arg.contains(QLatin1String("ellipse")))
            g.GradShape = QStringLiteral("ellipse");
        if (Arg.contains(QLatin1String("closest-side")) || Arg.contains(QLatin1String("contain")))
            g.GradSize = QStringLiteral("closest-side");
        else if (Arg.contains(QLatin1String("closest-corner")))
            g.GradSize = QStringLiteral("closest-corner");
        else if (Arg.contains(QLatin1String("farthest-side")))
            g.GradSize = QStringLiteral("farthest-side");
        else if (Arg.contains(QLatin1String("farthest-corner")) ||
                 Arg.contains(QLatin1String("cover")))
            g.GradSize = QStringLiteral("farthest-corner");
    };
    int firstStop = 0;
    TVldtnMsgs messages;
    int end = 0;
    if (!IsStandard(FunctionName)) {
        const QString& centre = call.Args[0];
        // In the prefixed syntax the centre comes first, then shape and size, then the stops. A
        // colour in first place means that both are left out.
        if (!CheckCssColor(1, centre, end, messages)) {
            QStringList pos;
            const QStringList words = centre.split(u' ', Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
                // A word that reads both as an angle and as a length counts as a length, and so as
                // part of the position.
                if (IsNumberOf(words[i], Units.Angle) && !IsNumberOf(words[i], lengths))
                    g.GradAngle = words[i];
                else if (IsNumberOf(words[i], lengths) || !words[i].startsWith(u'#'))
                    pos << words[i];
            }
            g.GradPos = pos.join(u' ');
            if (g.GradPos == u"center")
                g.GradPos.clear();
            firstStop = 1;
            if (call.Args.size() > 1) {
                shapeAndSize(call.Args[1]);
                // The second argument is used up only if it gave a shape or a size; otherwise it
                // is the first stop.
                if (!g.GradShape.isEmpty() || !g.GradSize.isEmpty())
                    firstStop = 2;
            }
        }
    } else {
        QString first = call.Args[0];
        // For "circle at 10px 20px" the " at " is found at index 6, so the position is read from
        // index 10 and "circle" remains for shape and size. An argument that begins with "at " has
        // no blank before it, hence 3 instead of 4.
        const qsizetype at = first.startsWith(QLatin1String("at ")) ? 0 : first.indexOf(" at ");
        if (at >= 0) {
            g.GradPos = first.mid(at + (at == 0 ? 3 : 4)).trimmed();
            first = first.left(at);
        }
        if (!CheckCssColor(1, call.Args[0], end, messages)) {
            shapeAndSize(first);
            // Without a size keyword, up to two lengths make the size, so "ellipse 10px 20px"
            // gives "10px 20px" if px is among the length units.
            if (g.GradSize.isEmpty()) {
                QStringList sizes;
                for (const QString& w : first.split(u' ', Qt::SkipEmptyParts))
                    if (w != u"circle" && w != u"ellipse" && sizes.size() < 2 &&
                        IsNumberOf(w, lengths))
                        sizes << w;
                g.GradSize = sizes.join(u' ');
            }
        }
        if (!g.GradPos.isEmpty() || !g.GradShape.isEmpty() || !g.GradSize.isEmpty())
            firstStop = 1;
    }
    for (qsizetype i = firstStop; i < call.Args.size(); ++i)
        AddStop(call.Args[i], g.Colors, g.Percent);
    EndStops(g.Percent);
    Found << g;
}

QString WriteLinearGradient(const TGradientFound& Found) {
    QString text = Found.FunctionName + u'(';
    const QString name = Found.FunctionName.toLower();
    if (name == u"-webkit-gradient") {
        text += QStringLiteral("linear, ") + WebkitPoint(Found.PointFrom) + QStringLiteral(", ") +
                WebkitPoint(Found.PointTo);
        const qsizetype n = Found.Colors.size();
        double x = 0;
        for (qsizetype i = 0; i < n; ++i) {
            double f;
            if (!Fraction(Found.Percent.value(i), f)) {
                // This syntax needs a number for each stop, so a missing one is spread evenly
                // between x, the stop before, and the next known position, or 1. With 0%, none,
                // 60% and 100%, the second stop finds 0.6 at k = 2 and gets 0 + 0.6 / 2 = 0.3.
                f = x + (1 - x) / double(n - i);
                for (qsizetype k = i + 1; k < n - 1; ++k) {
                    double later;
                    if (Fraction(Found.Percent.value(k), later)) {
                        f = x + (later - x) / double(k - i + 1);
                        break;
                    }
                }
            }
            x = f;
            text += QStringLiteral(", color-stop(") + FractionText(f) + QStringLiteral(", ") +
                    Found.Colors[i] + u')';
        }
    } else {
        QString direction;
        if (IsStandard(name)) {
            // The standard syntax names the end side and the prefixed one the start side: from
            // "left" to "right" is written "to right" or "left". An angle is written without "to".
            if (!Found.PointTo.isEmpty())
                direction = Found.PointFrom == Found.PointTo
                                ? Found.PointTo
                                : QStringLiteral("to ") + Found.PointTo;
        } else {
            direction = Found.PointFrom;
        }
        const QString stops = StopsText(Found.Colors, Found.Percent);
        text += direction;
        if (!direction.isEmpty() && !stops.isEmpty())
            text += QStringLiteral(", ");
        text += stops;
    }
    text += u')';
    QString value = Found.PropertyValue;
    return value.replace(QLatin1String("(!!!)"), text);
}

QString WriteRadialGradient(const TRadGradientFound& Found) {
    QString inner;
    const QString shape = (Found.GradShape + u' ' + Found.GradSize).trimmed();
    if (!IsStandard(Found.FunctionName)) {
        // The prefixed form is written with both leading arguments, so defaults fill the gaps; the
        // standard form has only what is set. A circle at 10px 20px starts as "10px 20px, circle"
        // in the first and "circle at 10px 20px" in the second.
        QString centre = Found.GradPos.isEmpty() ? QStringLiteral("center") : Found.GradPos;
        if (!Found.GradAngle.isEmpty())
            centre += u' ' + Found.GradAngle;
        inner =
            centre + QStringLiteral(", ") + (shape.isEmpty() ? QStringLiteral("ellipse") : shape);
    } else {
        inner = shape;
        if (!Found.GradPos.isEmpty())
            inner = (inner + QStringLiteral(" at ") + Found.GradPos).trimmed();
    }
    const QString stops = StopsText(Found.Colors, Found.Percent);
    if (!inner.isEmpty() && !stops.isEmpty())
        inner += QStringLiteral(", ");
    inner += stops;
    QString value = Found.PropertyValue;
    return value.replace(QLatin1String("(!!!)"), Found.FunctionName + u'(' + inner + u')');
}

bool SameLinearGradient(const TGradientFound& A, const TGradientFound& B, bool Strict) {
    if (A.PropertyName != B.PropertyName || A.PropertyValue != B.PropertyValue ||
        A.FunctionName != B.FunctionName || A.PointFrom != B.PointFrom ||
        A.Percent.size() != B.Percent.size() || A.Colors != B.Colors)
        return false;
    for (qsizetype i = 0; i < A.Percent.size(); ++i) {
        const QString &a = A.Percent[i], &b = B.Percent[i];
        // Unless Strict is set, an empty position matches any other. The equal sizes checked above
        // keep the index valid in both lists.
        if (a != b && (Strict || (!a.isEmpty() && !b.isEmpty())))
            return false;
    }
    return true;
}

bool SameRadialGradient(const TRadGradientFound& A, const TRadGradientFound& B, bool Strict) {
    if (A.PropertyName != B.PropertyName || A.PropertyValue != B.PropertyValue ||
        A.FunctionName != B.FunctionName)
        return false;
    const auto loose = [](const QString& a, const QString& b) {
        return a == b || a.isEmpty() || b.isEmpty();
    };
    if (Strict ? A.GradPos != B.GradPos : !loose(A.GradPos, B.GradPos))
        return false;
    if (Strict ? !loose(A.GradShape, B.GradShape) : A.GradShape != B.GradShape)
        return false;
    if (Strict && !loose(A.GradSize, B.GradSize))
        return false;
    // The stops must agree exactly in both modes, empty positions included.
    return A.Percent == B.Percent && A.Colors == B.Colors;
}

bool CanWriteLinearGradient(const TGradientFound& Found) {
    if (Found.FunctionName.toLower() != u"-webkit-gradient")
        return true;
    // The old syntax runs between two points, so neither an angle, stored as equal points, nor a
    // missing direction can be written in it.
    if (Found.PointFrom == Found.PointTo)
        return false;
    // Its stops are fractions, so "10px" cannot be expressed, while an empty position can, as
    // WriteLinearGradient works one out.
    for (const QString& p : Found.Percent)
        if (!p.isEmpty() && !p.contains(u'%'))
            return false;
    return true;
}

// The list is built on the first call and lives as long as the program, so the reference stays
// valid. The names end in "()", which must come off before they go to a reader: FindCall looks for
// the "(" behind the name itself.
const QStringList& GradientFunctionNames() {
    static const QStringList names = {
        QStringLiteral("linear-gradient()"),         QStringLiteral("-moz-linear-gradient()"),
        QStringLiteral("-webkit-linear-gradient()"), QStringLiteral("-o-linear-gradient()"),
        QStringLiteral("-ms-linear-gradient()"),     QStringLiteral("-webkit-gradient()"),
        QStringLiteral("-moz-gradient()"),           QStringLiteral("radial-gradient()"),
        QStringLiteral("-webkit-radial-gradient()"), QStringLiteral("-moz-radial-gradient()"),
        QStringLiteral("-o-radial-gradient()"),      QStringLiteral("-ms-radial-gradient()")};
    return names;
}
