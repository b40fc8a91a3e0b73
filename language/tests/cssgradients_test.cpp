// Gradients read into records and written back in every syntax.
#include "language/cssgradients.h"

#include <QFile>

#include "language/tests/nodeoracle.h"

#include <gtest/gtest.h>

namespace {

QString L1(const char* Text) {
    return QString::fromLatin1(Text);
}

// The unit lists: the vendor-prefix data file's when it is there, else the small fixture.
TGradientUnits Units() {
    // The path is relative, so the data file is found only when the program runs from a folder
    // that holds data/; the fixture's path is built into the program and does not depend on that.
    const QString data = QStringLiteral("data/prefixizer.ini");
    TGradientUnits units;
    if (QFile::exists(data))
        units = ReadGradientUnits(data);
    // An empty Angle list covers both cases at once: the data file is absent, or it was read but
    // gave no angle units.
    if (units.Angle.isEmpty())
        units = ReadGradientUnits(QStringLiteral(CORVEL_TEST_DATA "/css_prefixizer_units.ini"));
    return units;
}

// The two numbers are the candidate positions a reader chooses between. A gradient with
// AddedBeforeProperty set reports 5 as its Position, one without it reports 40, so a test can tell
// from the number which was taken.
TGradientSource Decl(const char* Value) {
    return {L1("background"), L1(Value), 5, 40};
}

// Reads Value with the reader that fits Function and returns the one gradient expected in it. The
// old "-webkit-gradient" has a reader of its own, which needs neither a function name nor the unit
// lists.
TGradientFound Linear(const char* Value, const char* Function) {
    QList<TGradientFound> found;
    if (QLatin1String(Function) == QLatin1String("-webkit-gradient"))
        ReadWebkitGradient(Decl(Value), 0, found);
    else
        ReadLinearGradient(Decl(Value), 0, L1(Function), Units(), found);
    // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
    // here, and value(0) then yields a default record where an index into an empty list would be
    // out of range.
    EXPECT_EQ(found.size(), 1) << Value;
    return found.value(0);
}

TEST(CssGradients, LinearAcrossSyntaxes) {
    // The readers take their units from these lists, so an unreadable list stops the test here and
    // is not mistaken for a parsing failure below.
    ASSERT_FALSE(Units().Angle.isEmpty());
    TGradientFound g = Linear("linear-gradient(to right, #fff, #000)", "linear-gradient");
    EXPECT_TRUE(g.AddedBeforeProperty);
    EXPECT_EQ(g.Position, 5);
    // The gradient was the whole value, so nothing but the marker that takes its place is left.
    EXPECT_EQ(g.PropertyValue, L1("(!!!)"));
    // The standard syntax names the side the gradient runs to, the prefixed one the side it starts
    // from. The record holds both: "to right" gives left and right, and the prefixed form below is
    // written with "left".
    EXPECT_EQ(g.PointFrom, L1("left"));
    EXPECT_EQ(g.PointTo, L1("right"));
    // Neither colour has a position in the text; the reader fills in the two ends.
    EXPECT_EQ(g.Percent, QStringList({L1("0%"), L1("100%")}));
    // FunctionName alone selects the syntax that is written, so one record serves for every
    // target.
    g.FunctionName = L1("-webkit-linear-gradient");
    EXPECT_EQ(WriteLinearGradient(g), L1("-webkit-linear-gradient(left, #fff, #000)"));
    g.FunctionName = L1("-webkit-gradient");
    EXPECT_TRUE(CanWriteLinearGradient(g));
    // The oldest syntax wants two points and fractions: the side "left" becomes "left top",
    // "right" becomes "right top", and 0% and 100% become 0 and 1.
    EXPECT_EQ(WriteLinearGradient(g),
              L1("-webkit-gradient(linear, left top, right top, color-stop(0, #fff), "
                 "color-stop(1, #000))"));

    g = Linear("-webkit-gradient(linear, left top, left bottom, color-stop(0.5, red), "
               "color-stop(1, blue))",
               "-webkit-gradient");
    // Fractions are read back as percentages: 0.5 gives 50%.
    EXPECT_EQ(g.Percent, QStringList({L1("50%"), L1("100%")}));
    // Both points share "left", so only the vertical part counts and the start is reduced to
    // "top".
    EXPECT_EQ(g.PointFrom, L1("top"));
    EXPECT_FALSE(g.AddedBeforeProperty);
    EXPECT_EQ(g.Position, 40);

    g = Linear("linear-gradient(45deg, red, blue)", "linear-gradient");
    // An angle takes the place of the starting side in PointFrom.
    EXPECT_EQ(g.PointFrom, L1("45deg"));
    g.FunctionName = L1("-moz-linear-gradient");
    // 45deg is the one acute angle that reads the same in both conventions: the prefixed syntax
    // counts from the right and anticlockwise, which makes it 90 minus the standard angle, and 90
    // - 45 = 45.
    EXPECT_EQ(WriteLinearGradient(g), L1("-moz-linear-gradient(45deg, red, blue)"));
    g.FunctionName = L1("-webkit-gradient");
    // The oldest syntax is written with two points and has no place for an angle, so callers must
    // ask before they write.
    EXPECT_FALSE(CanWriteLinearGradient(g));

    // "linear-gradient" is not taken inside a longer function name.
    QList<TGradientFound> none;
    ReadLinearGradient(Decl("-moz-linear-gradient(red, blue)"), 0, L1("linear-gradient"), Units(),
                       none);
    ReadLinearGradient(Decl("repeating-linear-gradient(red, blue)"), 0, L1("linear-gradient"),
                       Units(), none);
    // Without its closing bracket the gradient is not taken at all, not even in part.
    ReadLinearGradient(Decl("linear-gradient(red, blue"), 0, L1("linear-gradient"), Units(), none);
    // The readers append to the list they are given, so one check covers the three calls.
    EXPECT_TRUE(none.isEmpty());
}

// A stop at 12.5% keeps its place through the old syntax, which reads and writes fractions.
TEST(CssGradients, WebkitFractionsAreDecimal) {
    TGradientFound g =
        Linear("linear-gradient(to bottom, red, lime 12.5%, blue)", "linear-gradient");
    g.FunctionName = L1("-webkit-gradient");
    const QString written = WriteLinearGradient(g);
    EXPECT_EQ(written, L1("-webkit-gradient(linear, left top, left bottom, color-stop(0, red), "
                          "color-stop(0.125, lime), color-stop(1, blue))"));
    // The temporary byte array lives until the end of the full expression, so the pointer is valid
    // throughout the call but must not be kept after it.
    const TGradientFound back = Linear(written.toLatin1().constData(), "-webkit-gradient");
    EXPECT_EQ(back.Percent, QStringList({L1("0%"), L1("12.5%"), L1("100%")}));
    // Stops without a position get evenly spaced fractions.
    g = Linear("linear-gradient(to bottom, red, lime, #00f 60%, navy, blue)", "linear-gradient");
    g.FunctionName = L1("-webkit-gradient");
    // A gap is shared out between its positioned neighbours: lime lies halfway from 0 to 0.6, at
    // 0.3, and navy halfway from 0.6 to 1, at 0.8.
    EXPECT_EQ(WriteLinearGradient(g),
              L1("-webkit-gradient(linear, left top, left bottom, color-stop(0, red), "
                 "color-stop(0.3, lime), color-stop(0.6, #00f), color-stop(0.8, navy), "
                 "color-stop(1, blue))"));
}

// Read, write in another syntax, read that: the same record (but for the function name).
TEST(CssGradients, LinearRoundTrips) {
    const char* const values[] = {
        "linear-gradient(to right, #fff, #000)",
        "linear-gradient(to bottom left, red 10%, rgba(0, 0, 0, 0.5) 40%, blue)",
        "linear-gradient(45deg, red, blue 80%)",
        "url(a.png), linear-gradient(to top, #123456, #abcdef) no-repeat",
        "linear-gradient(red, blue)",
    };
    const char* const targets[] = {"linear-gradient", "-webkit-linear-gradient",
                                   "-moz-linear-gradient", "-o-linear-gradient",
                                   "-webkit-gradient"};
    for (const char* value : values) {
        const TGradientFound g = Linear(value, "linear-gradient");
        for (const char* target : targets) {
            TGradientFound out = g;
            out.FunctionName = L1(target);
            // Passes over pairs that have no written form, such as 45deg with "-webkit-gradient".
            if (!CanWriteLinearGradient(out))
                continue;
            const QString written = WriteLinearGradient(out);
            TGradientFound back = Linear(written.toLatin1().constData(), target);
            // The comparison is with the copy, not with g, because the copy carries the target's
            // function name.
            EXPECT_TRUE(SameLinearGradient(back, out, true))
                << value << " -> " << written.toStdString();
            // The standard syntax again gives the original back.
            back.FunctionName = L1("linear-gradient");
            // Both texts are lowered first, so a change in the case of a colour or keyword does
            // not count as a difference.
            EXPECT_EQ(WriteLinearGradient(back).toLower(), WriteLinearGradient(g).toLower())
                << value << " via " << target;
        }
    }
}

TEST(CssGradients, Radial) {
    // All four reads append to this list, and the checks below rely on their order.
    QList<TRadGradientFound> found;
    ReadRadialGradient(Decl("radial-gradient(circle closest-corner at top, red, blue)"), 0,
                       L1("radial-gradient"), Units(), found);
    ReadRadialGradient(Decl("radial-gradient(red, blue)"), 0, L1("radial-gradient"), Units(),
                       found);
    ReadRadialGradient(Decl("-moz-radial-gradient(center, circle cover, red, blue)"), 0,
                       L1("-moz-radial-gradient"), Units(), found);
    ReadRadialGradient(Decl("radial-gradient(ellipse 20px 30px at 10% 20%, red, blue 70%)"), 0,
                       L1("radial-gradient"), Units(), found);
    // Fatal, because the indexes below would be out of range in a shorter list.
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].GradShape, L1("circle"));
    EXPECT_EQ(found[0].GradSize, L1("closest-corner"));
    EXPECT_EQ(found[0].GradPos, L1("top"));
    // A gradient that names no shape, size or position is written without them; no defaults are
    // spelled out.
    EXPECT_EQ(WriteRadialGradient(found[1]), L1("radial-gradient(red, blue)"));
    // "cover" is the older keyword for farthest-corner, and the record keeps the standard name.
    EXPECT_EQ(found[2].GradSize, L1("farthest-corner"));
    EXPECT_EQ(found[3].GradSize, L1("20px 30px"));
    EXPECT_EQ(found[3].GradPos, L1("10% 20%"));
    const char* const targets[] = {"radial-gradient", "-webkit-radial-gradient",
                                   "-moz-radial-gradient"};
    for (const TRadGradientFound& g : found) {
        for (const char* target : targets) {
            TRadGradientFound out = g;
            out.FunctionName = L1(target);
            const QString written = WriteRadialGradient(out);
            QList<TRadGradientFound> back;
            // The source is built in place because Decl takes a C string; its property and
            // positions are the same as there.
            ReadRadialGradient({L1("background"), written, 5, 40}, 0, L1(target), Units(), back);
            ASSERT_EQ(back.size(), 1) << written.toStdString();
            EXPECT_TRUE(SameRadialGradient(back[0], out, true)) << written.toStdString();
        }
    }
}

// Every syntax read, written in every syntax of its kind and read again gives the same record,
// and every value written is valid CSS to css-tree (node, oracle/cssvalues.mjs).
TEST(CssGradients, EverySyntaxRoundTripsAndParses) {
    SKIP_WITHOUT_NODE_PACKAGE("css-tree");
    const QStringList linear = {L1("linear-gradient"), L1("-webkit-linear-gradient"),
                                L1("-moz-linear-gradient"), L1("-o-linear-gradient"),
                                L1("-webkit-gradient")};
    const QStringList repeating = {L1("repeating-linear-gradient"),
                                   L1("-webkit-repeating-linear-gradient"),
                                   L1("-moz-repeating-linear-gradient")};
    const QStringList radial = {L1("radial-gradient"), L1("-webkit-radial-gradient"),
                                L1("-moz-radial-gradient"), L1("-o-radial-gradient")};
    struct Case {
        const char* Value;
        const char* Function;
        // The list's address also tells the kind of the case: the loop compares it with &radial to
        // choose the reader and writer. A case must therefore point at one of the three lists
        // above, not at a copy.
        const QStringList* Targets;
    };
    const Case cases[] = {
        {"linear-gradient(to right, #fff, #000)", "linear-gradient", &linear},
        {"linear-gradient(to bottom left, red 10%, rgba(0, 0, 0, 0.5) 40%, blue)",
         "linear-gradient", &linear},
        {"linear-gradient(45deg, red, blue 80%)", "linear-gradient", &linear},
        {"-webkit-linear-gradient(top, red, lime 12.5%, blue)", "-webkit-linear-gradient", &linear},
        {"-moz-linear-gradient(left, #123456, #abcdef)", "-moz-linear-gradient", &linear},
        {"-o-linear-gradient(top left, red, blue)", "-o-linear-gradient", &linear},
        {"-webkit-gradient(linear, left top, left bottom, color-stop(0, red), "
         "color-stop(0.125, lime), color-stop(1, blue))",
         "-webkit-gradient", &linear},
        {"repeating-linear-gradient(to right, red, red 10px, blue 20px)",
         "repeating-linear-gradient", &repeating},
        {"radial-gradient(circle closest-corner at top, red, blue)", "radial-gradient", &radial},
        {"radial-gradient(red, blue)", "radial-gradient", &radial},
        {"radial-gradient(circle at 10% 20%, red, blue 70%)", "radial-gradient", &radial},
        {"-moz-radial-gradient(center, circle cover, red, blue)", "-moz-radial-gradient", &radial},
        {"-webkit-radial-gradient(10px 20px, ellipse closest-side, red, blue)",
         "-webkit-radial-gradient", &radial},
    };
    QStringList written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        const QString function = L1(c.Function);
        // A case is written only in the syntaxes of its own kind, its own syntax among them.
        for (const QString& target : *c.Targets) {
            QString value;
            if (c.Targets == &radial) {
                QList<TRadGradientFound> found;
                ReadRadialGradient(Decl(c.Value), 0, function, Units(), found);
                ASSERT_EQ(found.size(), 1);
                TRadGradientFound out = found[0];
                out.FunctionName = target;
                value = WriteRadialGradient(out);
                QList<TRadGradientFound> back;
                ReadRadialGradient({L1("background"), value, 5, 40}, 0, target, Units(), back);
                ASSERT_EQ(back.size(), 1) << value.toStdString();
                EXPECT_TRUE(SameRadialGradient(back[0], out, true)) << value.toStdString();
            } else {
                TGradientFound out = Linear(c.Value, c.Function);
                out.FunctionName = target;
                // A skipped target adds nothing to the written values, so the count of verdicts
                // below still matches.
                if (!CanWriteLinearGradient(out))
                    continue;
                value = WriteLinearGradient(out);
                const TGradientFound back =
                    Linear(value.toLatin1().constData(), target.toLatin1().constData());
                EXPECT_TRUE(SameLinearGradient(back, out, true)) << value.toStdString();
            }
            written << value;
        }
    }

    // The oracle gets one declaration a line, property and value parted by a tab.
    QByteArray input;
    for (const QString& value : std::as_const(written))
        input += "background-image\t" + value.toUtf8() + '\n';
    QString error;
    const QByteArray out = RunNodeOracle("cssvalues.mjs", "css-tree", {}, error, input);
    // Checked before the output, so a failed run shows its own message and not a wrong count.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QStringList verdicts = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    // One verdict is due for each value. Without this check, missing output would leave the loop
    // below with nothing to fail on.
    ASSERT_EQ(verdicts.size(), written.size());
    for (const QString& verdict : verdicts)
        EXPECT_EQ(verdict, L1("ok"));
}

} // namespace
