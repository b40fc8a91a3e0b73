// The entity table of data/entities.ini in one pass, against the table's lines applied one
// after the other to the whole text: on the shipped table, on texts holding entities and "&amp;"
// already, on characters beyond the basic plane, and on a table in another order.
#include "commands/htmlentities.h"
#include "commands/markupcommands.h"
#include "commands/tests/entitypasses.h"
#include "foundation/datafiles.h"

#include <QDir>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString ShippedTableFile() {
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR))
        .absoluteFilePath(QStringLiteral("data/entities.ini"));
}

QStringList ShippedSection(const QString& Section) {
    const TMemDataFile data(ShippedTableFile());
    QStringList lines;
    data.ReadSectionValues(Section, lines);
    return lines;
}

std::string Utf8(const QString& S) {
    return S.toStdString();
}

} // namespace

// Every character of the Special Characters window becomes the entity the window inserts, and
// that entity the character again; the whole list at once as well.
TEST(HtmlEntities, RoundTripOfEveryWindowCharacter) {
    const QStringList general = ShippedSection(QStringLiteral("General"));
    ASSERT_GT(general.size(), 200);
    const TEntityTable table = TEntityTable::FromFile(ShippedTableFile());
    QString all, allEntities;
    for (const QString& line : general) {
        const qsizetype eq = line.indexOf(u'=');
        ASSERT_GT(eq, 0) << Utf8(line);
        const QString character = EntityCodeCharacter(QStringView(line).left(eq));
        const QString entity = line.mid(eq + 1).section(u'|', 0, 0);
        EXPECT_EQ(Utf8(table.ToEntities(character)), Utf8(entity)) << Utf8(line);
        EXPECT_EQ(table.FromEntities(entity), character) << Utf8(line);
        all += character + u' ';
        allEntities += entity + u' ';
    }
    EXPECT_EQ(Utf8(ConvertHTMLEntities(all, false, ShippedTableFile())), Utf8(allEntities));
    EXPECT_EQ(ConvertHTMLEntities(allEntities, true, ShippedTableFile()), all);
}

// Characters beyond the basic plane are code points, two UTF-16 units each: &Afr; is U+1D504 in
// both directions, and so is every such line of the table; half a pair is left as it is.
TEST(HtmlEntities, CharactersBeyondTheBasicPlane) {
    const TEntityTable table = TEntityTable::FromFile(ShippedTableFile());
    const QString afr = QString::fromUcs4(U"\U0001D504");
    ASSERT_EQ(afr.size(), 2);
    EXPECT_EQ(Utf8(table.ToEntities(QStringLiteral("x") + afr + QStringLiteral("y"))), "x&Afr;y");
    EXPECT_EQ(table.FromEntities(QStringLiteral("x&Afr;y")), QStringLiteral("x") + afr + u'y');

    int astral = 0;
    for (const QString& line : ShippedSection(QStringLiteral("Replacement"))) {
        const qsizetype eq = line.indexOf(u'=');
        const QString character = EntityCodeCharacter(QStringView(line).left(eq));
        if (character.size() != 2)
            continue;
        ++astral;
        EXPECT_EQ(table.ToEntities(character), line.mid(eq + 1)) << Utf8(line);
        EXPECT_EQ(table.FromEntities(line.mid(eq + 1)), character) << Utf8(line);
    }
    // HTML's mathematical letters (fraktur, double-struck, script) alone are more than 100.
    EXPECT_GT(astral, 100);

    // A lone half of a pair, either half, is no character of the table and stays.
    const QString halves = QString(afr[0]) + u'a' + afr[1];
    EXPECT_EQ(table.ToEntities(halves), halves);
}

// The one pass gives what the lines applied one after the other give: writing in file order,
// reading in the reverse order. On the shipped table with a text of every character and entity
// of the table, entities and "&amp;" already in the text, and seeded random mixtures of them.
TEST(HtmlEntities, OnePassEqualsThePasses) {
    const QStringList lines = ShippedSection(QStringLiteral("Replacement"));
    ASSERT_GT(lines.size(), 1000);
    ASSERT_EQ(lines.front(), QStringLiteral("38=&amp;"));
    const TEntityTable table = TEntityTable::FromLines(lines);
    const auto pairs = entitypasses::Pairs(lines);

    QStringList pieces = {QStringLiteral("&amp;"),       QStringLiteral("&amp;lt;"),
                          QStringLiteral("&amp;amp;"),   QStringLiteral("&&amp;;"),
                          QStringLiteral("&lt"),         QStringLiteral("&;"),
                          QStringLiteral("&#169;"),      QStringLiteral("&nbsp&copy;"),
                          QStringLiteral(";"),           QStringLiteral("plain text "),
                          QStringLiteral("\r\n"),        QString(QChar(0xD835)),
                          QStringLiteral("&Afr;&Bfr"),   QStringLiteral("&AMP;"),
                          QStringLiteral("&rightarrow;")};
    QString every;
    for (const auto& [character, entity] : pairs) {
        every += character + entity + u' ';
        pieces << character << entity;
    }
    QStringList texts = {every, QStringLiteral("a &amp; b &amp;lt; c &lt;&amp;&gt;")};
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int n = 0; n < 50; ++n) {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        texts << text;
    }
    for (const QString& text : std::as_const(texts)) {
        EXPECT_EQ(Utf8(table.ToEntities(text)),
                  Utf8(entitypasses::Apply(lines, text, false, false)))
            << "seed " << seed << ": " << Utf8(text.left(200));
        EXPECT_EQ(Utf8(table.FromEntities(text)),
                  Utf8(entitypasses::Apply(lines, text, true, true)))
            << "seed " << seed << ": " << Utf8(text.left(200));
    }
}

// An entity written in the text stays an entity through Chars to Entities and back: reading
// never takes an "&" it has just put in for the start of another entity. Read in file order,
// "&amp;" would go first and "&amp;lt;" (a written "&lt;") would come back as "<".
TEST(HtmlEntities, ReadingNeverReadsWhatItPutIn) {
    const QStringList lines = ShippedSection(QStringLiteral("Replacement"));
    const TEntityTable table = TEntityTable::FromLines(lines);
    const QString written = QStringLiteral("a &lt;b&gt; &amp;copy; \xA9");
    const QString coded = table.ToEntities(written);
    EXPECT_EQ(Utf8(coded), "a &amp;lt;b&amp;gt; &amp;amp;copy; &copy;");
    EXPECT_EQ(Utf8(table.FromEntities(coded)), Utf8(written));
    // A table that also writes "<": its passes in file order read "&amp;lt;" twice.
    const QStringList markup = {QStringLiteral("38=&amp;"), QStringLiteral("60=&lt;")};
    EXPECT_EQ(Utf8(entitypasses::Apply(markup, QStringLiteral("&amp;lt;"), true, false)), "<");
    EXPECT_EQ(Utf8(TEntityTable::FromLines(markup).FromEntities(QStringLiteral("&amp;lt;"))),
              "&lt;");
}

// Any table: writing equals the passes in file order whatever the order, so an "&" placed
// after the others also turns the "&" of the entities written before it into "&amp;"; the
// codes as the table gives them (no number, a surrogate half or beyond U+10FFFF: the character
// 0); lines without an entity left out; the first of two lines of one entity read.
TEST(HtmlEntities, TablesOfAnyOrder) {
    const QStringList lines = {QStringLiteral("169=&copy;"),   QStringLiteral("38=&amp;"),
                               QStringLiteral("60=&lt;"),      QStringLiteral("x=&zero;"),
                               QStringLiteral("55357=&half;"), QStringLiteral("1114112=&big;"),
                               QStringLiteral("65="),          QStringLiteral("no line"),
                               QStringLiteral("66=&lt;"),      QStringLiteral("120068=&Afr;")};
    const TEntityTable table = TEntityTable::FromLines(lines);
    const struct {
        const char* Text;
        bool FromEntities;
        const char* Expected;
    } cases[] = {
        {"\xC2\xA9 & <", false, "&amp;copy; &amp; &lt;"},
        {"A B", false, "A &lt;"},
        {"&copy; &amp;lt; &lt;", true, "\xC2\xA9 &lt; <"},
        {"&amp;amp;", true, "&amp;"},
        {"\xF0\x9D\x94\x84", false, "&Afr;"},
        {"no entities", false, "no entities"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(Utf8(c.FromEntities ? table.FromEntities(text) : table.ToEntities(text)),
                  c.Expected)
            << c.Text;
        if (!c.FromEntities) {
            EXPECT_EQ(Utf8(table.ToEntities(text)),
                      Utf8(entitypasses::Apply(lines, text, false, false)))
                << c.Text;
        }
    }
    EXPECT_EQ(table.FromEntities(QStringLiteral("&zero;&half;&big;")), QString(3, QChar(0)));
    EXPECT_TRUE(TEntityTable::FromLines({QStringLiteral("; nothing")}).IsEmpty());
    EXPECT_TRUE(TEntityTable::FromFile(QStringLiteral("/nonexistent/entities.ini")).IsEmpty());
}
