/*
 * Reads numbers and colours from the start of CSS text and converts colours between names, hex
 * digits, rgb(), hsl() and HSV. Strict checking runs through CheckCssColor, which hands function
 * notations to CheckFunctionColor and their components to CheckCssNumber. The looser path,
 * CssColorToHex, first turns a function notation into hex text, then tries CheckCssColor and falls
 * back on CssColorToHtml. Names go through ColorTables, the one piece of shared state, which a
 * mutex guards. Colour values keep red in the low byte while TRgbTriple keeps it in bits 16-23, so
 * the two kinds must not be mixed.
 */
#include "language/cssreaders.h"

#include "editor/model/easyrtf.h"
#include "foundation/datafiles.h"
#include "language/authoringdefs.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Text[Pos], 1-based; the character 0 outside the text.
QChar At(QStringView Text, int Pos) {
    return Pos >= 1 && Pos <= Text.size() ? Text[Pos - 1] : QChar(0);
}

bool IsDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}

bool IsCssNameLetter(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// Hex digits as the validator sees them: lower case only.
bool IsLowerHexDigit(QChar C) {
    return IsDigit(C) || (C >= u'a' && C <= u'f');
}

bool IsAnyHexDigit(QChar C) {
    return IsLowerHexDigit(C) || (C >= u'A' && C <= u'F');
}

bool IsBlank(QChar C, QStringView Blanks) {
    return Blanks.contains(C);
}

int SkipBlanks(QStringView Text, int Pos, QStringView Blanks) {
    // The length test ends the loop, not the character test: CssValidatorBlanks contains the
    // character 0, which At returns for every position past the end.
    while (Pos <= Text.size() && IsBlank(At(Text, Pos), Blanks))
        ++Pos;
    return Pos;
}

// Halves to the even neighbour, as every rounding of the colour conversions.
int RoundEven(double Value) {
    // nearbyint follows the current floating-point rounding mode, which by default sends halves to
    // the even neighbour: 127.5 gives 128 and 126.5 gives 126.
    return int(std::nearbyint(Value));
}

// RoundEven for the results of the HSL conversions. Their exact values are often halves (a
// lightness of 50% is 127.5 of 255); the last bits of a double must not decide which way such
// a value goes, so the value is first taken to six decimals.
int RoundColorEven(double Value) {
    return RoundEven(std::round(Value * 1e6) / 1e6);
}

bool IsIntInRange(int Low, int High, const QString& Text) {
    bool ok = false;
    const int value = Text.toInt(&ok);
    // A number too large for an int fails to parse and so counts as out of range.
    return ok && value >= Low && value <= High;
}

bool IsFloatInRange(const QString& Text, double Low, double High) {
    bool ok = false;
    double value = Text.toDouble(&ok);
    // A text that is no number is given a value just below the range, so the comparison that
    // follows refuses it.
    if (!ok)
        value = Low - 1;
    return value >= Low && value <= High;
}

// The rgb() and hsl() forms: Pos in, the position after ")" out (0, or unchanged, on failure).
bool CheckFunctionColor(bool Hsl, int Start, QStringView Text, int& Pos, TVldtnMsgs& Messages,
                        bool HasAlpha, QStringView Blanks) {
    // Kept so that a missing ")" can hand the caller's own position back.
    const int remembered = Pos;
    // The first position after the opening bracket: 5 for "rgb(" and "hsl(", 6 for "rgba(" and
    // "hsla(".
    Pos = HasAlpha ? 6 : 5;
    const int commas = HasAlpha ? 3 : 2;
    QString kind;
    const auto addRange = [&](int At, const QString& Number) {
        TVldtnMsg msg;
        msg.Start = Start + At - 1;
        msg.Length = int(Number.size());
        Messages.append(msg);
    };
    for (int i = 0; i < 3; ++i) {
        Pos = SkipBlanks(Text, Pos, Blanks);
        const QStringView rest = Text.mid(std::min<qsizetype>(Pos - 1, Text.size()));
        QString number;
        int end = 0;
        const auto check = [&](QStringView Kind) {
            // CheckCssNumber only ever raises its end position, so it must restart at 0 for each
            // attempt.
            end = 0;
            return CheckCssNumber(rest, u"+-", number, Kind, {}, true, true, end, Blanks);
        };
        bool ok;
        if (Hsl) {
            ok = check(i == 0 ? u"<number>" : u"<percentage>");
        } else if (i == 0) {
            // The percentage is tried first because the number test accepts any follower and would
            // take "50%" as 50, leaving the "%" unread. The kind found here then binds the second
            // and third components, so "rgb(50%, 10, 10)" is refused.
            ok = check(u"<percentage>");
            kind = ok ? QStringLiteral("<percentage>") : QStringLiteral("<number>");
            if (!ok)
                ok = check(u"<number>");
        } else {
            ok = check(kind);
        }
        if (!ok) {
            Pos = 0;
            return false;
        }
        // A value outside the range does not make the notation fail. It only adds a message, so
        // callers that want a usable colour must look at the messages as well as at the result.
        if (!IsIntInRange(0, Hsl ? 360 : 255, number))
            addRange(Pos, number);
        // The end position counts from the start of the component, hence the minus one. In "rgb(12
        // , 34, 56)" the first component starts at 5 and ends at 4 within its own text, blanks
        // included, so Pos becomes 8, the comma.
        Pos += end - 1;
        if (i < commas) {
            if (At(Text, Pos) != u',')
                return false;
            ++Pos;
        }
    }
    if (HasAlpha) {
        Pos = SkipBlanks(Text, Pos, Blanks);
        const QStringView rest = Text.mid(std::min<qsizetype>(Pos - 1, Text.size()));
        QString number;
        int end = 0;
        // Alpha is the one component read with decimals allowed, so "0.5" and ".5" both pass.
        if (!CheckCssNumber(rest, u"+-", number, u"<number>", {}, false, true, end, Blanks)) {
            Pos = 0;
            return false;
        }
        if (!IsFloatInRange(number, 0, 1))
            addRange(Pos, number);
        Pos += end - 1;
    }
    Pos = SkipBlanks(Text, Pos, Blanks);
    if (At(Text, Pos) == u')') {
        ++Pos;
        return true;
    }
    Pos = remembered;
    return false;
}

// A component of a colour function: "50%" scaled by Scale, else the number. Decimals are
// read and rounded (12.5% is not 0); what is no number counts as 0.
int ParsePercentOrInt(QStringView Text, int Scale) {
    QStringView t = Text.trimmed();
    const bool percent = t.endsWith(u'%');
    if (percent)
        t.chop(1);
    bool ok = false;
    const double value = t.trimmed().toDouble(&ok);
    if (!ok)
        return 0;
    // With Scale 255, "12.5%" is 31.875 and gives 32. With Scale 100, "50%" and "50" give the same
    // result.
    return RoundEven(percent ? Scale * value / 100 : value);
}

double NumberOf(QStringView Text) {
    bool ok = false;
    const double value = Text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

int ParseCssHue(QStringView Text) {
    const QString t = Text.trimmed().toString().toLower();
    const auto value = [&](int Unit) { return NumberOf(QStringView(t).chopped(Unit)); };
    if (t.endsWith(u'%'))
        return RoundEven(value(1) * 360 / 100);
    if (t.endsWith(u"deg"))
        return RoundEven(value(3));
    // This test must come before the one for "rad", because "grad" also ends in "rad". "100grad"
    // gives 100 / 400 * 360 = 90; cut as "rad" it would leave "100g", which reads as 0.
    if (t.endsWith(u"grad"))
        return RoundEven(value(4) / 400 * 360);
    if (t.endsWith(u"rad"))
        return RoundEven(value(3) / (2 * std::numbers::pi) * 360);
    if (t.endsWith(u"turn"))
        return RoundEven(value(4) * 360);
    return RoundEven(NumberOf(t));
}

QString Hex2(int Value) {
    // The clamp keeps the result at two digits whatever comes in. FunctionToHex relies on it,
    // since it does not check ranges: a red of 300 is written "FF".
    return QStringLiteral("%1").arg(std::clamp(Value, 0, 255), 2, 16, QLatin1Char('0')).toUpper();
}

bool IsColorRunChar(QChar C) {
    // Commas and blanks are left out, so a run stops at the end of one value in a list.
    return IsDigit(C) || IsCssNameLetter(C) || C == u'#' || C == u'%' || C == u'(' || C == u')' ||
           C == u'-' || C == u'.' || C == u'\\' || C == u'_';
}

bool IsComponentChar(QChar C) {
    // Blanks and "/" belong to a component so that the blank-separated syntax arrives as one
    // piece, while a comma or bracket ends it.
    return IsDigit(C) || IsCssNameLetter(C) || C == u'#' || C == u'%' || C == u'-' || C == u'.' ||
           C == u'/' || C == u'\\' || C == u'_' || C == u' ' || C == u'\t' || C == u'\n' ||
           C == u'\r';
}

// The functional forms read for conversion: "#RRGGBB", or empty when the notation does not
// read. Comma and blank syntax; an alpha is read over and dropped.
QString FunctionToHex(QStringView Text) {
    const bool hsl = Text.startsWith(u"hsl");
    qsizetype p = Text.indexOf(u'(') + 1;
    QStringList parts;
    const auto readPart = [&] {
        const qsizetype from = p;
        while (p < Text.size() && IsComponentChar(Text[p]))
            ++p;
        return Text.mid(from, p - from).toString();
    };
    QString first = readPart();
    // One component that reaches ")" and has blanks inside is the blank-separated syntax. The
    // slash gets blanks around it first, so "1 2 3/0.5" and "1 2 3 / 0.5" both split into five
    // parts with "/" as the fourth.
    if (p < Text.size() && Text[p] == u')' && first.trimmed().contains(u' ')) {
        first.replace(u'/', QStringLiteral(" / "));
        parts = first.simplified().split(u' ');
        if (!(parts.size() == 3 || (parts.size() == 5 && parts[3] == u"/")))
            return {};
    } else {
        parts << first;
        // Reading stops at four parts, so a fifth leaves p on a comma and the check for ")" turns
        // the text away.
        while (p < Text.size() && Text[p] == u',' && parts.size() < 4) {
            ++p;
            parts << readPart();
        }
        if (p >= Text.size() || Text[p] != u')' || parts.size() < 3)
            return {};
    }
    int r, g, b;
    if (hsl) {
        ColorToRgb(HslToColor(ParseCssHue(parts[0]), ParsePercentOrInt(parts[1], 100),
                              ParsePercentOrInt(parts[2], 100)),
                   r, g, b);
    } else {
        r = ParsePercentOrInt(parts[0], 255);
        g = ParsePercentOrInt(parts[1], 255);
        b = ParsePercentOrInt(parts[2], 255);
    }
    // Lower case: the hex form is checked next, as the validator reads it.
    return (u'#' + Hex2(r) + Hex2(g) + Hex2(b)).toLower();
}

// One function form of the colour texts with the name N: its first three components and the
// alpha (1 without a fourth component, 0 for one that is no number). False when Text does not
// begin with N + "(" or has fewer than three parts.
bool ParseColorFunction(const QString& Text, QLatin1String N, int Values[3], double& Alpha) {
    // The bracket is part of the comparison, so the name "rgb" does not match a text that begins
    // with "rgba(".
    const QString open = N + u'(';
    if (!Text.startsWith(open))
        return false;
    QString inner = Text.mid(open.size());
    const qsizetype close = inner.indexOf(u')');
    if (close >= 0)
        inner.remove(close, 1);
    QStringList parts = inner.split(u',');
    // A trailing comma adds no component: "rgb(1,2,3,)" still has three parts and an alpha of 1,
    // and "rgb(1,2,)" has too few.
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    if (parts.size() < 3)
        return false;
    const bool hsl = N.startsWith(QLatin1String("hsl"));
    for (int i = 0; i < 3; ++i) {
        QString part = parts[i].trimmed();
        const qsizetype percent = part.indexOf(u'%');
        if (percent >= 0)
            part.remove(percent, 1);
        const int value = part.trimmed().toInt();
        // The percentages of rgb() are scaled with truncation, so 50% gives 127 here where
        // ParsePercentOrInt gives 128. The 64-bit product keeps a large number from overflowing.
        // For hsl() the sign is merely dropped, as HslToColor takes 0-100.
        Values[i] = percent >= 0 && !hsl ? int(qint64(value) * 255 / 100) : value;
    }
    Alpha = 1;
    if (parts.size() >= 4) {
        bool ok = false;
        Alpha = parts[3].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(Alpha))
            Alpha = 0;
    }
    return true;
}

// Whether the three components of an rgb() form are bytes. (The hsl() form clamps its own.)
bool RgbInRange(const int Values[3]) {
    return std::all_of(Values, Values + 3, [](int V) { return V >= 0 && V <= 255; });
}

// The colour names of data/colors.ini both ways, keyed in lower case.
struct TColorTables {
    QHash<QString, QString> NameToColor; // "steelblue" -> "4682B4"
    QHash<QString, QString> ColorToName; // "4682b4" -> "steelblue"
};

TColorTables ReadColorTables(const TMemDataFile& File) {
    TColorTables tables;
    const auto fill = [&](const QString& Section, QHash<QString, QString>& Table) {
        QStringList lines;
        File.ReadSectionValues(Section, lines);
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            // Lines without "=" or without a key are passed over. Keys are lowered because every
            // lookup lowers its own key; of two lines with the same key the later one wins.
            if (eq > 0)
                Table.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
        }
    };
    fill(QStringLiteral("NameToColor"), tables.NameToColor);
    fill(QStringLiteral("ColorToName"), tables.ColorToName);
    return tables;
}

// The colour tables of data/colors.ini as the definition-file cache last read it: built again
// only when that cache hands out a new copy of the file.
std::shared_ptr<const TColorTables> ColorTables() {
    static QMutex lock;
    static std::shared_ptr<const TMemDataFile> source;
    static std::shared_ptr<const TColorTables> tables;
    const auto file = CachedDataFile(ColorsFile());
    QMutexLocker locker(&lock);
    // Comparing pointers is enough because source keeps the previous copy alive, so a new copy
    // cannot turn up at the same address.
    if (!tables || file != source) {
        source = file;
        tables = std::make_shared<const TColorTables>(ReadColorTables(*file));
    }
    // The caller gets shared ownership, so its tables stay valid even if another thread replaces
    // them in the meantime.
    return tables;
}

QString DropHash(const QString& Text) {
    return Text.startsWith(u'#') ? Text.mid(1) : Text;
}

} // namespace

bool CheckCssNumber(QStringView Text, QStringView Signs, QString& Number, QStringView Kind,
                    QStringView Units, bool IntegerOnly, bool AnyFollower, int& EndPos,
                    QStringView Blanks) {
    // The blanks around the list and around the unit make the search match whole units: "x" is not
    // found in " px em ". A missing unit searches for two blanks in a row, which that list does
    // not hold.
    const QString units = u' ' + Units.toString().replace(u'|', u' ') + u' ';
    int p = 1;
    if (!Signs.isEmpty() && Signs.contains(At(Text, p)) && p <= Text.size())
        p = 2;
    if (IntegerOnly && !IsDigit(At(Text, p)))
        return false;
    while (IsDigit(At(Text, p)))
        ++p;
    if (At(Text, p) == u'.') {
        if (IntegerOnly)
            return false;
        ++p;
        // A point needs a digit after it, so "5." is refused, while ".5" passes because the digits
        // before the point are optional unless IntegerOnly is set.
        if (!IsDigit(At(Text, p)))
            return false;
        while (IsDigit(At(Text, p)))
            ++p;
    }
    // Number is filled before the kind is checked, so it may hold text even when the result is
    // false.
    Number = Text.left(p - 1).toString();
    const int sign = Number.startsWith(u'+') || Number.startsWith(u'-') ? 1 : 0;
    // The zero goes in behind the sign: "-.5" becomes "-0.5".
    if (Number.mid(sign).startsWith(u'.'))
        Number.insert(sign, u'0');
    int unitEnd = p;
    while (unitEnd <= Text.size()) {
        const QChar c = At(Text, unitEnd);
        if (IsBlank(c, Blanks) || c == u',' || c == u';')
            break;
        ++unitEnd;
    }
    const QStringView unit = Text.mid(p - 1, unitEnd - p);
    const int q = SkipBlanks(Text, p, Blanks);
    const auto raise = [&](int To) { EndPos = std::max(EndPos, To); };
    const auto unitListed = [&] { return units.contains(u' ' + unit.toString() + u' '); };
    if (Kind == u"<number>") {
        // Without AnyFollower "12px" is no number. The comma is looked for after the blanks, so
        // "12 ," passes too.
        if (!(IsBlank(At(Text, p), Blanks) || At(Text, p) == u';' || At(Text, q) == u',' ||
              AnyFollower))
            return false;
        raise(q);
        return true;
    }
    if (Kind == u"<percentage>") {
        if (At(Text, p) != u'%')
            return false;
        const int after = SkipBlanks(Text, p + 1, Blanks);
        if (!(IsBlank(At(Text, p + 1), Blanks) || At(Text, after) == u',' || AnyFollower))
            return false;
        raise(after);
        return true;
    }
    // Number is exactly one character here, since "+0" and "0.0" do not match, so the position
    // after it is 2.
    if (Kind == u"<length>" && Number == u"0") {
        raise(2);
        return true;
    }
    if (!unitListed())
        return false;
    // A unit directly follows the digits, so q equals p when there is one. For "12px;" p and q are
    // 3 and the end is 5.
    raise(q + int(unit.size()));
    return true;
}

bool CheckCssColor(int Start, QStringView Text, int& EndPos, TVldtnMsgs& RangeMessages,
                   QStringView Blanks) {
    RangeMessages.clear();
    qsizetype tokenEnd = 0;
    while (tokenEnd < Text.size() && !IsBlank(Text[tokenEnd], Blanks) && Text[tokenEnd] != u',')
        ++tokenEnd;
    const QStringView token = Text.left(tokenEnd);
    // Names are tried first and on the whole token, which ends at a blank or comma.
    if (!CssColorNameToHex(token).isEmpty()) {
        EndPos = int(token.size()) + 1;
        return true;
    }
    if (token.startsWith(u'#')) {
        const bool hex = std::all_of(token.begin() + 1, token.end(), IsLowerHexDigit);
        // The lengths include the "#": 3, 6 or 8 digits.
        if (hex && (token.size() == 4 || token.size() == 7 || token.size() == 9)) {
            EndPos = int(token.size()) + 1;
            return true;
        }
    }
    // The caller's value goes in because CheckFunctionColor gives it back when the closing bracket
    // is missing.
    int pos = EndPos;
    bool ok;
    if (Text.startsWith(u"rgb("))
        ok = CheckFunctionColor(false, Start, Text, pos, RangeMessages, false, Blanks);
    else if (Text.startsWith(u"hsl("))
        ok = CheckFunctionColor(true, Start, Text, pos, RangeMessages, false, Blanks);
    else if (Text.startsWith(u"rgba("))
        ok = CheckFunctionColor(false, Start, Text, pos, RangeMessages, true, Blanks);
    else if (Text.startsWith(u"hsla("))
        ok = CheckFunctionColor(true, Start, Text, pos, RangeMessages, true, Blanks);
    else
        return false;
    EndPos = pos;
    return ok;
}

bool CssColorToHex(QStringView Text, QString& Hex, int& Len, bool KeepAlpha) {
    Len = 0;
    if (Text.isEmpty())
        return false;
    QString text;
    if (Text.startsWith(u"rgb(") || Text.startsWith(u"hsl(") || Text.startsWith(u"rgba(") ||
        Text.startsWith(u"hsla(")) {
        text = FunctionToHex(Text);
    }
    const QStringView source = text.isEmpty() ? Text : QStringView(text);
    qsizetype runEnd = source.startsWith(u'#') ? 1 : 0;
    while (runEnd < source.size() && IsColorRunChar(source[runEnd]))
        ++runEnd;
    // When a function notation was read, source is a view of the old contents of text, so it must
    // not be used after this assignment.
    text = source.left(runEnd).toString();
    TVldtnMsgs messages;
    bool valid = CheckCssColor(1, text, Len, messages) && messages.isEmpty();
    // A valid name comes in here as well, because it still has to be replaced by its digits. So
    // does hex text with capitals, which CheckCssColor refuses but CssColorToHtml accepts.
    if (!valid || !(text.startsWith(u'#') || (!text.isEmpty() && IsDigit(text[0])))) {
        const QString html = CssColorToHtml(text);
        if (!html.isEmpty()) {
            text = u'#' + html;
            valid = true;
            Len = int(text.size());
        }
    }
    if (!valid) {
        Len = 0;
        return false;
    }
    // Len may be one more than the length of the text; left() then takes all of it.
    Hex = text.left(Len).toUpper().remove(u' ');
    // Each digit is doubled: "#FA0" becomes "#FFAA00".
    if (Hex.size() == 4 && Hex.startsWith(u'#'))
        Hex = u'#' + QString(Hex[1]) + Hex[1] + Hex[2] + Hex[2] + Hex[3] + Hex[3];
    else if (!KeepAlpha && Hex.size() == 9 && Hex.startsWith(u'#'))
        Hex.truncate(7);
    return true;
}

QString CssColorNameToHex(QStringView Name) {
    const auto tables = ColorTables();
    return tables->NameToColor.value(Name.toString().toLower());
}

TColorValue SwapRedBlue(TColorValue Color) {
    return ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF);
}

TColorValue RgbToColor(int Red, int Green, int Blue) {
    // Pure red is 255 and pure blue 0xFF0000. A component above 255 carries into the next one: a
    // red of 256 reads back as red 0, green 1.
    return TColorValue(Red) + TColorValue(Green) * 256 + TColorValue(Blue) * 65536;
}

QString SwapHexRgb(const QString& Text) {
    if (Text.size() < 6)
        return Text;
    // "4682B4" becomes "B48246".
    return Text.mid(4, 2) + Text.mid(2, 2) + Text.left(2);
}

QString ColorToName(const QString& Text) {
    const auto tables = ColorTables();
    return tables->ColorToName.value(DropHash(Text).toLower());
}

QString NameToColor(const QString& Text) {
    const QString key = DropHash(Text);
    const QString value = CssColorNameToHex(key);
    // An unknown name comes back as it is, so a non-empty result does not prove a colour;
    // NormalizeCssColor tests it with IsHexColor.
    return value.isEmpty() ? key : value;
}

bool IsCssColorValue(const QString& Text) {
    if (IsHexColor(Text))
        return true;
    const bool function =
        Text.startsWith(QLatin1String("rgb(")) || Text.startsWith(QLatin1String("hsl(")) ||
        Text.startsWith(QLatin1String("rgba(")) || Text.startsWith(QLatin1String("hsla("));
    // What stands between the brackets is not read, so a true result does not promise that the
    // text converts.
    return function && Text.contains(u')');
}

QString CssColorToHexAlpha(const QString& Text, QString& Alpha) {
    QString result = Text;
    // Set only by a branch that converts. An rgb() text refused for its range has already filled
    // a, but still reports an alpha of 1.
    double alpha = 1;
    const QString work = Text.trimmed().toLower();
    // Left unset until ParseColorFunction succeeds, so the range test must stay behind the parse.
    int v[3];
    double a = 1;
    // A component outside its range reads as no colour rather than as digits that could pass
    // for another colour (rgb(4096, 0, 0) would otherwise give the eight digits "10000000").
    if ((ParseColorFunction(work, QLatin1String("rgb"), v, a) ||
         ParseColorFunction(work, QLatin1String("rgba"), v, a)) &&
        RgbInRange(v)) {
        result = u'#';
        for (int c : v)
            result += QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        alpha = a;
    } else if (ParseColorFunction(work, QLatin1String("hsl"), v, a) ||
               ParseColorFunction(work, QLatin1String("hsla"), v, a)) {
        result = ColorToHtml(HslToColor(v[0], v[1], v[2]));
        alpha = a;
    }
    Alpha = QString::number(alpha, 'g', 15);
    return result;
}

QString NormalizeCssColor(const QString& Text, QString& Alpha) {
    // "rgb(70, 130, 180)" becomes "#4682B4" and then loses its "#"; "steelblue" passes the first
    // step unchanged and gets its digits from the table. A text that neither step converts fails
    // the hex test and gives an empty result.
    const QString normal = NameToColor(CssColorToHexAlpha(Text, Alpha));
    return IsHexColor(normal) ? normal : QString();
}

QString CssColorToHtml(const QString& Text) {
    QString alpha;
    return NormalizeCssColor(Text, alpha);
}

QString FormatCssColor(TColorValue Color, int ResultType, const QString& Alpha) {
    if (Color == ColorNone)
        return {};
    int r, g, b;
    ColorToRgb(Color, r, g, b);
    const auto hsl = [&](QLatin1String Name, const QString& Tail) {
        int h, s, l;
        ColorToHsl(Color, h, s, l);
        // Tail is added after the arg() calls, so a "%" in the caller's alpha text cannot be taken
        // for a placeholder.
        return QStringLiteral("%1(%2, %3%, %4%").arg(Name).arg(h).arg(s).arg(l) + Tail;
    };
    const auto rgb = [&](QLatin1String Name, const QString& Tail) {
        return QStringLiteral("%1(%2, %3, %4").arg(Name).arg(r).arg(g).arg(b) + Tail;
    };
    switch (ResultType) {
    case crtHex:
    case crtHexNames:
        return ColorToHtml(Color);
    case crtRgb:
        return rgb(QLatin1String("rgb"), QStringLiteral(")"));
    case crtRgba:
        return rgb(QLatin1String("rgba"), QStringLiteral(", ") + Alpha + u')');
    case crtHsl:
        return hsl(QLatin1String("hsl"), QStringLiteral(")"));
    case crtHsla:
        return hsl(QLatin1String("hsla"), QStringLiteral(", ") + Alpha + u')');
    default:
        return {};
    }
}

TColorValue HtmlToColor(const QString& Text) {
    const auto doubled = [](QStringView Digits) {
        QString result;
        for (QChar c : Digits)
            result += QString(2, c);
        return result;
    };
    QString t = Text;
    if (t.size() == 3)
        t = doubled(t);
    else if (t.size() == 4 && t.startsWith(u'#'))
        t = doubled(QStringView(t).mid(1));
    if (t.startsWith(u'#'))
        t.remove(0, 1);
    if (t.size() < 6)
        return ColorNone;
    bool ok = false;
    const uint rgb = t.left(6).toUInt(&ok, 16);
    // toUInt alone is not enough: in base 16 it also accepts a "0x" prefix, so "0x1234" would pass
    // as a colour.
    if (!ok || !std::all_of(t.begin(), t.begin() + 6, IsAnyHexDigit))
        return ColorNone;
    // The digits parse with red on top and are turned round to put red in the low byte: "4682B4"
    // gives 0xB48246.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

bool IsHexColor(const QString& Text) {
    QStringView t = Text;
    if (t.startsWith(u'#'))
        t = t.mid(1);
    if (t.size() != 3 && t.size() != 6 && t.size() != 8)
        return false;
    return std::all_of(t.begin(), t.end(), IsAnyHexDigit);
}

QString ColorToHtml(TColorValue Color) {
    if (Color == ColorNone)
        return {};
    int r, g, b;
    ColorToRgb(Color, r, g, b);
    return u'#' + Hex2(r) + Hex2(g) + Hex2(b);
}

TColorValue HslToColor(int Hue, int Saturation, int Lightness) {
    const double h = Hue / 360.0;
    const double s = std::clamp(Saturation, 0, 100) / 100.0;
    const double l = std::clamp(Lightness, 0, 100) / 100.0;
    int r, g, b;
    // Without saturation the hue has no effect. A lightness of 50 is 127.5 and gives 128 in all
    // three channels.
    if (s == 0) {
        r = g = b = RoundColorEven(l * 255);
    } else {
        // m2 is the highest level a channel reaches and m1 the lowest. For hue 120, saturation 100
        // and lightness 50 they are 1 and 0, which gives pure green.
        const double m2 = l > 0.5 ? l + s - l * s : l * (s + 1);
        const double m1 = 2 * l - m2;
        // The level rises over the first sixth of the circle, stays at m2 up to the half, falls
        // until two thirds and then rests at m1. Hues of 0-360 put x between -1/3 and 4/3, so one
        // turn added or taken off is enough.
        const auto channel = [&](double x) {
            if (x < 0)
                x += 1;
            else if (x > 1)
                x -= 1;
            double v;
            if (6 * x < 1)
                v = m1 + (m2 - m1) * 6 * x;
            else if (2 * x < 1)
                v = m2;
            else if (3 * x < 2)
                v = m1 + (m2 - m1) * (2.0 / 3 - x) * 6;
            else
                v = m1;
            return std::clamp(RoundColorEven(255 * v), 0, 255);
        };
        r = channel(h + 1.0 / 3);
        g = channel(h);
        b = channel(h - 1.0 / 3);
    }
    return TColorValue(r) | TColorValue(g) << 8 | TColorValue(b) << 16;
}

void ColorToRgb(TColorValue Color, int& Red, int& Green, int& Blue) {
    Red = int(Color & 0xFF);
    Green = int((Color >> 8) & 0xFF);
    Blue = int((Color >> 16) & 0xFF);
}

void ColorToHsl(TColorValue Color, int& Hue, int& Saturation, int& Lightness) {
    int rb, gb, bb;
    ColorToRgb(Color, rb, gb, bb);
    const double r = rb / 255.0, g = gb / 255.0, b = bb / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double l = (max + min) / 2;
    double h = 0, s = 0;
    // For greys, black and white included, hue and saturation stay 0; the divisions below would
    // otherwise divide by zero.
    if (max != min) {
        const double d = max - min;
        s = l >= 0.5 ? d / (2 - max - min) : d / (max + min);
        // Red wins a tie, so yellow takes this branch and gets 1 / 6 of the circle, 60 degrees.
        // Only this branch can give a negative hue, which is then moved up by a turn.
        if (r == max)
            h = (g - b) / d;
        else if (g != max)
            h = (r - g) / d + 4;
        else
            h = (b - r) / d + 2;
        h /= 6;
        if (h < 0)
            h += 1;
    }
    // Rounding can reach 360: red 255, green 0, blue 1 lies at about 359.8 degrees. Steel blue
    // (70, 130, 180) gives 207, 44 and 49.
    Hue = RoundColorEven(360 * h);
    Saturation = RoundColorEven(100 * s);
    Lightness = RoundColorEven(100 * l);
}

TRgbTriple MakeRgbTriple(int Red, int Green, int Blue) {
    const auto byte = [](int V) { return TRgbTriple(std::clamp(V, 0, 255)); };
    return byte(Red) << 16 | byte(Green) << 8 | byte(Blue);
}

TRgbTriple HsvToRgbTriple(int Hue, int Saturation, int Value) {
    // Grey is settled before the hue is looked at, so here even a hue outside 0-360 does not give
    // black.
    if (Saturation == 0)
        return MakeRgbTriple(Value, Value, Value);
    if (Hue == 360)
        Hue = 0;
    const qint64 s = Saturation, v = Value, f = Hue % 60;
    const int p = int(v - s * v / 255);
    // The divisor is 255 * 60, for a saturation out of 255 and a position f out of 60 within the
    // sector. p is the lowest channel, q falls and t rises across the sector. Hue 90 with
    // saturation and value 255 has f = 30, p = 0 and q = 255 - 127 = 128, giving (128, 255, 0).
    const int q = int(v - s * v * f / 15300);
    const int t = int(v - s * v * (60 - f) / 15300);
    // Hue / 60 truncates, so a hue just below 0 lands in sector 0 unless tested first.
    switch (Hue < 0 ? -1 : Hue / 60) {
    case 0:
        return MakeRgbTriple(Value, t, p);
    case 1:
        return MakeRgbTriple(q, Value, p);
    case 2:
        return MakeRgbTriple(p, Value, t);
    case 3:
        return MakeRgbTriple(p, q, Value);
    case 4:
        return MakeRgbTriple(t, p, Value);
    case 5:
        return MakeRgbTriple(Value, p, q);
    default:
        return MakeRgbTriple(0, 0, 0);
    }
}

void RgbToHsv(TRgbTriple Rgb, int& Hue, int& Saturation, int& Value) {
    const int r = int((Rgb >> 16) & 0xFF), g = int((Rgb >> 8) & 0xFF), b = int(Rgb & 0xFF);
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    Value = max;
    Saturation = max == 0 ? 0 : int(EasyMulDivRound(max - min, 255, max));
    Hue = 0;
    // This also guards the divisions by d: a difference of 1 still gives a saturation of at least
    // 1, so d is not zero below.
    if (Saturation == 0)
        return;
    const int d = max - min;
    if (r == max)
        Hue = int(EasyMulDivRound(g - b, 60, d));
    else if (g == max)
        Hue = 120 + int(EasyMulDivRound(b - r, 60, d));
    else
        Hue = 240 + int(EasyMulDivRound(r - g, 60, d));
    // Only the red branch goes below zero: (255, 0, 128) gives -30 and so 330. The hue is a whole
    // number by now, so adding 360 gives at most 359, unlike ColorToHsl, which can return 360.
    if (Hue < 0)
        Hue += 360;
}
