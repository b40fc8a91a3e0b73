// The protocol without sockets: the framing of the engine's packets however the network cuts
// them, the replies recorded from the real engine (tests/fixtures, written by the slow tests)
// read into the debugger records, and the command lines the client writes.
#include "debugger/dbgpprotocol.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A file that can't be opened is reported here by name, but the run goes on: the ASSERT macros
// return without a value, so a function with a result has to use EXPECT. The caller then gets
// empty bytes, which ParseDbgpPacket refuses.
QByteArray Fixture(const QString& Name) {
    QFile f(QStringLiteral(CORVEL_TEST_DATA "/") + Name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    return f.readAll();
}

// The refusal is recorded with the fixture's name and the element is returned anyway, so tests
// that index into the result first assert its size or check for a null pointer.
TDbgpElement ParsedFixture(const QString& Name) {
    TDbgpElement root;
    EXPECT_TRUE(ParseDbgpPacket(Fixture(Name), root)) << Name.toStdString();
    return root;
}

// The engine's packet form: the length in decimal digits, a NUL, the XML, a closing NUL. The
// length counts the XML without either NUL, so "<a/>" becomes "4", NUL, "<a/>", NUL, 7 bytes in
// all.
QByteArray Framed(const QByteArray& Xml) {
    return QByteArray::number(Xml.size()) + '\0' + Xml + '\0';
}

// ---- Framing ----------------------------------------------------------------------------------

// Three packets as the engine sends them: a small one, one past 100 KB, one with letters
// outside ASCII (lengths count bytes, not characters).
QList<QByteArray> SamplePackets() {
    QByteArray big = "<?xml version=\"1.0\"?><response command=\"context_get\">";
    // The size is tested before a piece is added, so the packet ends up at 153600 bytes or more
    // and its length has six digits. The cut inside the length digits relies on there being more
    // than two.
    while (big.size() < 150 * 1024)
        big += "<property name=\"x\" type=\"string\"><![CDATA[0123456789]]></property>";
    big += "</response>";
    // The two letters of the last packet take five bytes, C3 A9 and E2 82 AC. The text after them
    // matters as well: one of the cuts below is counted back from the end of the stream.
    return {"<?xml version=\"1.0\"?><init idekey=\"k\"/>", big,
            "<?xml version=\"1.0\"?><response><property><![CDATA[\xc3\xa9\xe2\x82\xac]]>"
            "</property></response>"};
}

// Feeds Stream to one framer in pieces and returns the packets that come out. Cuts are offsets
// from the start of the stream, not piece lengths, and must ascend: {2, 5} feeds bytes 0-1, then
// 2-4, then the rest. An empty list feeds the whole stream at once.
QList<QByteArray> Reassemble(const QByteArray& Stream, const QList<qsizetype>& Cuts) {
    TDbgpFramer framer;
    QList<QByteArray> packets;
    qsizetype from = 0;
    // One piece may complete several packets, so packets are taken until the framer has none left.
    // Stopping for another reason than a lack of bytes, such as frBroken, fails the test at the
    // cut where it happens.
    auto drain = [&] {
        QByteArray packet;
        TDbgpFramer::TResult result;
        while ((result = framer.Next(packet)) == TDbgpFramer::frPacket)
            packets << packet;
        EXPECT_EQ(result, TDbgpFramer::frNeedMore);
    };
    for (qsizetype cut : Cuts) {
        framer.Feed(Stream.mid(from, cut - from));
        from = cut;
        drain();
    }
    // The bytes after the last cut. The callers leave the end of the stream out of Cuts, so this
    // call completes the last packet.
    framer.Feed(Stream.mid(from));
    drain();
    // Nothing may be left over, not even the closing NUL of the last packet: a framer that kept it
    // would take it for the start of the next length.
    EXPECT_EQ(framer.Pending(), 0);
    return packets;
}

TEST(DbgpFramer, PacketsComeOutWholeWhereverTheStreamIsCut) {
    const QList<QByteArray> packets = SamplePackets();
    QByteArray stream;
    for (const QByteArray& p : packets)
        stream += Framed(p);
    // The first packet is 39 bytes of XML, so framed it takes 2 + 1 + 39 + 1 = 43 bytes. The
    // second packet's six length digits then end at offset 49, which is secondDigits.
    const qsizetype firstEnd = Framed(packets[0]).size();
    const qsizetype secondDigits = firstEnd + QByteArray::number(packets[1].size()).size();

    QList<qsizetype> everyByte;
    // Running 39 bytes past the first packet also puts cuts around its closing NUL, between the
    // digits of the second length and on both sides of the NUL after them.
    for (qsizetype i = 1; i < firstEnd + 40; ++i)
        everyByte << i;
    QList<qsizetype> random;
    // The seed is drawn here and printed with a failure, so that a failing set of random cuts can
    // be made again by putting the number in its place.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator generator(seed);
    for (qsizetype at = 0; at < stream.size();) {
        // The added 1 keeps the offsets strictly ascending, as Reassemble needs; a step is between
        // 1 and 20000 bytes. An offset at or past the end is dropped, since the tail is fed
        // without a cut.
        at += 1 + generator.bounded(20000);
        if (at < stream.size())
            random << at;
    }
    // The UTF-8 cut worked out: the stream ends with "]]>" (3 bytes), "</property>" (11),
    // "</response>" (11) and the NUL, 26 bytes. With 30 bytes left, four of the letters' five
    // bytes are still to come, so the cut falls between C3 and A9. Changing the tail of the last
    // sample packet moves this cut.
    struct TCase {
        const char* Name;
        QList<qsizetype> Cuts;
    } cases[] = {
        {"all in one chunk", {}},
        {"byte by byte over the first packet", everyByte},
        {"inside the length digits", {firstEnd + 2}},
        {"right after the length digits", {secondDigits}},
        {"right after the length's NUL", {secondDigits + 1}},
        {"right before the closing NUL", {stream.size() - 1}},
        {"in the middle of a UTF-8 letter", {stream.size() - 30}},
        {"16 KB pieces", {16384, 32768, 49152, 65536, 81920}},
        {"random pieces", random},
    };
    for (const TCase& c : cases) {
        const QList<QByteArray> out = Reassemble(stream, c.Cuts);
        // The count is asserted first because the loop below indexes out by the positions in
        // packets. A missing packet ends the test here instead of reading past the list.
        ASSERT_EQ(out.size(), packets.size()) << c.Name << " (seed " << seed << ")";
        for (qsizetype i = 0; i < packets.size(); ++i)
            EXPECT_EQ(out[i], packets[i]) << c.Name << " packet " << i << " (seed " << seed << ")";
    }
}

TEST(DbgpFramer, ABrokenOrHostileStreamIsReportedNotBuffered) {
    // Streams with a NUL inside are given with their size, as QByteArray would otherwise stop at
    // the first NUL. 1025 against a cap of 1024 must fail on the length alone, before a body
    // arrives. The thirteen digits fail without a closing NUL. A length of 3 covers "<a/", so ">"
    // stands where the closing NUL has to be.
    struct TCase {
        const char* Name;
        QByteArray Stream;
        qint64 Cap;
    } cases[] = {
        {"text before the length", "<?xml?>\0", TDbgpFramer::DefaultMaxPacketBytes},
        {"no digits at all", QByteArray("\0<a/>\0", 6), TDbgpFramer::DefaultMaxPacketBytes},
        {"a length past the cap", QByteArray("1025\0", 5), 1024},
        {"a length of twelve digits and more", "9999999999999", TDbgpFramer::DefaultMaxPacketBytes},
        {"a body longer than announced", QByteArray("3\0<a/>\0", 7), 1024},
    };
    for (const TCase& c : cases) {
        // A fresh framer for each case, because the broken state is final: the well-formed packet
        // fed afterwards neither comes out nor counts as pending.
        TDbgpFramer framer(c.Cap);
        framer.Feed(c.Stream);
        QByteArray packet;
        EXPECT_EQ(framer.Next(packet), TDbgpFramer::frBroken) << c.Name;
        EXPECT_FALSE(framer.ErrorText().isEmpty()) << c.Name;
        // Nothing more is taken in once broken.
        framer.Feed(Framed("<a/>"));
        EXPECT_EQ(framer.Next(packet), TDbgpFramer::frBroken) << c.Name;
        EXPECT_EQ(framer.Pending(), 0) << c.Name;
    }
}

// ---- Parsing the engine's replies ---------------------------------------------------------------

TEST(DbgpReplies, TheStackGivesLocalPathsLinesAndLevels) {
    const TDbgpElement root = ParsedFixture(QStringLiteral("stack.xml"));
    const QList<TXDStackData> frames = DbgpParseStack(root);
    ASSERT_EQ(frames.size(), 3);
    const char* where[] = {"inner", "outer", "{main}"};
    const int lines[] = {20, 26, 28};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].Where, QLatin1String(where[i]));
        EXPECT_EQ(frames[i].LineNo, lines[i]);
        EXPECT_EQ(frames[i].Level, i);
        // The URI's %20 and %C3%A9 become the folder's blank and letter again.
        EXPECT_TRUE(frames[i].FileName.startsWith(u'/')) << frames[i].FileName.toStdString();
        EXPECT_TRUE(frames[i].FileName.endsWith(QStringLiteral("/dir with blank é/main.php")))
            << frames[i].FileName.toStdString();
    }
    // A reply without frames gives none.
    TDbgpElement empty;
    ASSERT_TRUE(ParseDbgpPacket("<response command=\"stack_get\"/>", empty));
    EXPECT_TRUE(DbgpParseStack(empty).isEmpty());
}

TEST(DbgpReplies, TheContextIsATreeWithTheTextOfEachSubtree) {
    const TDbgpElement root = ParsedFixture(QStringLiteral("context.xml"));
    const QList<TXDContextItem> items = DbgpParseProperties(root);
    QStringList names;
    // Collects the top-level names, without the members below them.
    for (const TXDContextItem& item : items)
        names << item.VarName;
    EXPECT_TRUE(names.contains(QStringLiteral("$a")));
    EXPECT_TRUE(names.contains(QStringLiteral("$café")));

    // The declaration says iso-8859-1; the bytes (and the Base64 inside) are UTF-8.
    const TXDContextItem* cafe = FindXDContextItem(items, QStringLiteral("$café"));
    // The lookup gives null for a name it doesn't find, so the pointer is asserted before it is
    // followed. The same goes for the lookups below.
    ASSERT_TRUE(cafe);
    EXPECT_EQ(cafe->VarData, QStringLiteral("é€"));
    EXPECT_EQ(cafe->VarType, QStringLiteral("string"));
    EXPECT_TRUE(cafe->Children.isEmpty());

    // Keys in quotes and entities in the full names are decoded once, by the XML reader: the
    // key "&lt;" stays those four characters.
    const TXDContextItem* a = FindXDContextItem(items, QStringLiteral("$a"));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->Children.size(), 3);
    // VarName is the full expression that reaches the member, VarSName its bare key: $a["k"]
    // against k. The quotes belong to the expression and are absent from the key.
    EXPECT_EQ(a->Children[0].VarName, QStringLiteral("$a[\"k\"]"));
    EXPECT_EQ(a->Children[0].VarSName, QStringLiteral("k"));
    EXPECT_EQ(a->Children[2].VarName, QStringLiteral("$a[\"&lt;\"]"));
    EXPECT_EQ(a->Children[2].VarSName, QStringLiteral("&lt;"));
    // An array's text is built from its members: a line with type, name and "(", the members two
    // blanks further in, and a ")" at the array's own indent. $a[3] therefore opens at two blanks,
    // its members stand at four and its ")" is at two again. Lines end in CR LF, the last one
    // included.
    EXPECT_EQ(a->VarData, QStringLiteral("array $a = (\r\n"
                                         "  string $a[\"k\"] = v\r\n"
                                         "  array $a[3] = (\r\n"
                                         "    int $a[3][0] = 1\r\n"
                                         "    int $a[3][1] = 2\r\n"
                                         "  )\r\n"
                                         "  string $a[\"&lt;\"] = amp\r\n"
                                         ")\r\n"));

    const TXDContextItem* o = FindXDContextItem(items, QStringLiteral("$o"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->VarType, QStringLiteral("object"));
    // A property is found from the top-level list by its full name, blank included; the blank
    // needs no quoting here, unlike in a command line.
    const TXDContextItem* blank = FindXDContextItem(items, QStringLiteral("$o->a b"));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->VarSName, QStringLiteral("a b"));
    EXPECT_EQ(blank->VarData, QStringLiteral("blank"));

    // PHP keys with a NUL (sent as "&#0;") and a control character (sent raw) are not XML;
    // they show as U+FFFD instead of losing the whole reply.
    const TXDContextItem* bytes = FindXDContextItem(items, QStringLiteral("$bytes"));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->Children.size(), 2);
    EXPECT_EQ(bytes->Children[0].VarSName, QStringLiteral("x\uFFFDy"));
    EXPECT_EQ(bytes->Children[0].VarData, QStringLiteral("1"));
    EXPECT_EQ(bytes->Children[1].VarSName, QStringLiteral("ctl\uFFFD"));

    const TXDContextItem* big = FindXDContextItem(items, QStringLiteral("$big"));
    ASSERT_TRUE(big);
    ASSERT_EQ(big->Children.size(), 32);
    // Checking the size of each row makes the two indexes below valid.
    for (const TXDContextItem& row : big->Children)
        ASSERT_EQ(row.Children.size(), 32) << row.VarName.toStdString();
    EXPECT_EQ(big->Children[7].Children[9].VarName, QStringLiteral("$big[7][9]"));
    // "7-9" filled up with 37 x to 40 characters, so a shortened value would show.
    EXPECT_EQ(big->Children[7].Children[9].VarData, QStringLiteral("7-9").leftJustified(40, u'x'));
}

TEST(DbgpReplies, PropertyAndEvalRepliesGiveTheirFirstItem) {
    // An eval result carries no name, hence the empty string in the last row. The long value is 10
    // x 2000 = 20000 characters and has to arrive uncut. Names are kept as UTF-8 bytes and decoded
    // with fromUtf8 because of the é in $café.
    struct TCase {
        const char* Fixture;
        const char* Name;
        QString Value;
    } cases[] = {
        {"property_key.xml", "$a[\"k\"]", QStringLiteral("v")},
        {"property_blank.xml", "$o->a b", QStringLiteral("blank")},
        {"property_entity.xml", "$a[\"&lt;\"]", QStringLiteral("amp")},
        {"property_utf8.xml", "$café", QStringLiteral("é€")},
        {"property_long.xml", "$long", QStringLiteral("0123456789").repeated(2000)},
        {"eval_utf8.xml", "", QStringLiteral("ü")},
    };
    for (const TCase& c : cases) {
        const QList<TXDContextItem> items =
            DbgpParseProperties(ParsedFixture(QString::fromLatin1(c.Fixture)));
        ASSERT_FALSE(items.isEmpty()) << c.Fixture;
        EXPECT_EQ(items.first().VarName, QString::fromUtf8(c.Name)) << c.Fixture;
        EXPECT_EQ(items.first().VarData, c.Value) << c.Fixture;
    }
}

TEST(DbgpReplies, ValuesWithoutMembersAndOddShapes) {
    // Arrays and objects that come without members get a line in angle brackets instead of a
    // member list. It is made from numchildren or classname, with "x" or "unknown" when the
    // attribute is absent. "/w==" is the single byte FF, which is not UTF-8 and shows as \xFF. A
    // reply without a property still gives one item, with an empty type and the reply's text as
    // its value.
    struct TCase {
        const char* Name;
        QByteArray Xml;
        QString Type;
        QString Value;
    } cases[] = {
        {"array cut by the depth limit",
         R"(<response command="property_get"><property name="$a" fullname="$a" type="array"
            children="1" numchildren="7"></property></response>)",
         QStringLiteral("array"), QStringLiteral("<array of 7 elements>")},
        {"array without a count",
         R"(<response><property fullname="$a" type="array"></property></response>)",
         QStringLiteral("array"), QStringLiteral("<array of x elements>")},
        {"object cut by the depth limit",
         R"(<response><property fullname="$o" type="object" classname="Box"
            children="1"></property></response>)",
         QStringLiteral("object"), QStringLiteral("<object of class Box>")},
        {"object without a class",
         R"(<response><property fullname="$o" type="object"></property></response>)",
         QStringLiteral("object"), QStringLiteral("<object of class unknown>")},
        {"null", R"(<response><property fullname="$n" type="null"></property></response>)",
         QStringLiteral("null"), QString()},
        {"plain number", R"(<response><property type="int"><![CDATA[42]]></property></response>)",
         QStringLiteral("int"), QStringLiteral("42")},
        {"Base64 of bytes that are not UTF-8",
         R"(<response><property type="string" encoding="base64"><![CDATA[/w==]]></property>
            </response>)",
         QStringLiteral("string"), QStringLiteral("\\xFF")},
        {"no property at all: the reply's own text", R"(<response command="eval">plain</response>)",
         QString(), QStringLiteral("plain")},
    };
    for (const TCase& c : cases) {
        TDbgpElement root;
        ASSERT_TRUE(ParseDbgpPacket(c.Xml, root)) << c.Name;
        const QList<TXDContextItem> items = DbgpParseProperties(root);
        ASSERT_EQ(items.size(), 1) << c.Name;
        EXPECT_EQ(items[0].VarType, c.Type) << c.Name;
        EXPECT_EQ(items[0].VarData, c.Value) << c.Name;
        EXPECT_TRUE(items[0].Children.isEmpty()) << c.Name;
    }
}

// PHP strings are bytes: text that is UTF-8 reads as it is, anything else shows its bytes.
TEST(DbgpReplies, StringsThatAreNotUtf8ShowTheirBytesEscaped) {
    // The choice is made for the string as a whole. If all of it is UTF-8, even a NUL and a
    // backslash stay as they are. Otherwise the letters that can be read stay, while stray bytes
    // and control characters become \x and two hex digits and a backslash is doubled, so that it
    // can't be mistaken for the start of an escape.
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QString Shown;
    } cases[] = {
        {"UTF-8 with a backslash and a NUL", QByteArray("a\\b\0\xC3\xA9", 6),
         QString::fromUtf8("a\\b\0\xC3\xA9", 6)},
        {"one stray byte among valid letters", "\xC3\xA9\xFF\xE2\x82\xAC",
         QString::fromUtf8("\xC3\xA9\\xFF\xE2\x82\xAC")},
        {"binary: controls, a NUL and the backslash escaped", QByteArray("\x89PNG\r\n\0\\", 8),
         QStringLiteral("\\x89PNG\\x0D\\x0A\\x00\\\\")},
        {"a sequence cut short", "ab\xE2\x82", QStringLiteral("ab\\xE2\\x82")},
        {"an overlong form", "\xC0\xAF", QStringLiteral("\\xC0\\xAF")},
        {"a surrogate in UTF-8", "\xED\xA0\x80", QStringLiteral("\\xED\\xA0\\x80")},
        {"empty", QByteArray(), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DbgpBytesText(c.Bytes), c.Shown) << c.Name;
}

// A large array comes a page at a time: each item says how many members it has and which page
// of them it carries.
TEST(DbgpReplies, MemberCountsAndPagesComeWithEachItem) {
    // Pages count from 0: page 1 at 32 members a page starts with the member at position 32, which
    // here has the key 32. Page 0 would hold keys 0 to 31.
    const QByteArray xml = R"(<response command="property_get">
        <property name="$r" fullname="$r" type="array" children="1" numchildren="10000"
                  page="1" pagesize="32">
          <property name="32" fullname="$r[32]" type="int"><![CDATA[33]]></property>
          <property name="33" fullname="$r[33]" type="array" children="1" numchildren="4"/>
        </property></response>)";
    TDbgpElement root;
    ASSERT_TRUE(ParseDbgpPacket(xml, root));
    const QList<TXDContextItem> items = DbgpParseProperties(root);
    ASSERT_EQ(items.size(), 1);
    // NumChildren is the total the engine reports, not the number delivered: 10000 here, with two
    // members in Children. An item whose property has no count gets -1, which keeps "not told"
    // apart from an array with 0 members.
    EXPECT_EQ(items[0].NumChildren, 10000);
    EXPECT_EQ(items[0].Page, 1);
    EXPECT_EQ(items[0].PageSize, 32);
    ASSERT_EQ(items[0].Children.size(), 2);
    EXPECT_EQ(items[0].Children[0].NumChildren, -1);
    EXPECT_EQ(items[0].Children[1].NumChildren, 4);
    EXPECT_EQ(items[0].Children[1].VarData, QStringLiteral("<array of 4 elements>"));
}

// A reply nested 500 levels deep: the tree holds its text once (in the top item), not once per
// level, so its size stays near the text's own.
TEST(DbgpReplies, ADeepReplyCostsItsSizeNotItsSizeTimesItsDepth) {
    constexpr int depth = 500;
    QByteArray xml = "<response command=\"property_get\">";
    // Each level opens an array holding a string of 100 characters and then the next level. The
    // closing tags follow in a loop of their own, which is what nests the levels instead of
    // placing them side by side.
    for (int d = 0; d < depth; ++d)
        xml += "<property name=\"" + QByteArray::number(d) + "\" fullname=\"$v" +
               QByteArray::number(d) + "\" type=\"array\" numchildren=\"2\">" +
               "<property name=\"s\" fullname=\"$s" + QByteArray::number(d) +
               "\" type=\"string\"><![CDATA[" + QByteArray(100, 'x') + "]]></property>";
    for (int d = 0; d < depth; ++d)
        xml += "</property>";
    xml += "</response>";
    ASSERT_GT(xml.size(), 70 * 1024);
    TDbgpElement root;
    ASSERT_TRUE(ParseDbgpPacket(xml, root));
    const QList<TXDContextItem> items = DbgpParseProperties(root);
    ASSERT_EQ(items.size(), 1);

    // Characters held by the whole tree, and the depth reached.
    qsizetype held = 0;
    int reached = 0;
    // A std::function because the lambda calls itself for the members. It adds up the four texts
    // of each item, so a subtree's text stored again in a nested item would show in the sum.
    std::function<void(const TXDContextItem&, int)> measure = [&](const TXDContextItem& Item,
                                                                  int Level) {
        held +=
            Item.VarName.size() + Item.VarSName.size() + Item.VarType.size() + Item.VarData.size();
        reached = std::max(reached, Level);
        for (const TXDContextItem& member : Item.Children)
            measure(member, Level + 1);
    };
    measure(items[0], 1);
    // The arrays take levels 1 to 500; the string inside the innermost one is at level 501.
    EXPECT_EQ(reached, depth + 1);
    // The bounds below: a level gives three lines (opening, string, closing), indented by at most
    // 1000 blanks, and the longest string line needs 117 characters more, so 500 x 3 x 1120 =
    // 1680000 covers the text. What the tree holds besides must stay under 500 x 200 = 100000
    // characters, which copies of the text in the nested items would far exceed.
    const QString& text = items[0].VarData;
    EXPECT_TRUE(text.startsWith(QStringLiteral("array $v0 = (\r\n  string $s0 = ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("  )\r\n)\r\n")));
    // The text itself: each level's lines with their indent, nothing repeated.
    EXPECT_LT(text.size(), qsizetype(depth) * 3 * (2 * depth + 120));
    // Everything but the one text: names, types and the strings' values.
    EXPECT_LT(held - text.size(), qsizetype(depth) * 200);
}

TEST(DbgpReplies, ErrorsAreSoftOnlyForCodeFiveToStackGet) {
    // Soft takes both conditions: code 5 and the command stack_get, in capitals or not. The same
    // code to context_get is a normal error. The error element may sit deeper than directly below
    // the reply; a missing code reads as 0 and a missing message as empty.
    struct TCase {
        const char* Name;
        QByteArray Xml;
        int Code;
        TXDErrorLevel Level;
        QString Message;
    } cases[] = {
        {"recorded: stack_get after the script ended", Fixture(QStringLiteral("error_soft.xml")), 5,
         xdeSoft, QStringLiteral("command is not available")},
        {"recorded: property_get of an unknown name", Fixture(QStringLiteral("error_normal.xml")),
         300, xdeNormal, QStringLiteral("can not get property")},
        {"code 5 to another command",
         R"(<response command="context_get"><error code="5"><message>no</message></error>
            </response>)",
         5, xdeNormal, QStringLiteral("no")},
        {"command in capitals", R"(<response command="STACK_GET"><error code="5"/></response>)", 5,
         xdeSoft, QString()},
        {"error deeper down, no code",
         R"(<response command="eval"><x><error><message>m</message></error></x></response>)", 0,
         xdeNormal, QStringLiteral("m")},
    };
    for (const TCase& c : cases) {
        TDbgpElement root;
        ASSERT_TRUE(ParseDbgpPacket(c.Xml, root)) << c.Name;
        TXDErrorData error;
        ASSERT_TRUE(DbgpFindError(root, error)) << c.Name;
        EXPECT_EQ(error.ErrorCode, c.Code) << c.Name;
        EXPECT_EQ(error.ErrorLevel, c.Level) << c.Name;
        EXPECT_EQ(error.ErrorMessage, c.Message) << c.Name;
    }
    TXDErrorData none;
    // A reply without an error element gives false, so the return value tells whether there was an
    // error, not the code, which can be 0 for a real one.
    EXPECT_FALSE(DbgpFindError(ParsedFixture(QStringLiteral("stack.xml")), none));
}

TEST(DbgpReplies, TheResponseLinesFollowTheAttributesInOrder) {
    const QStringList lines =
        DbgpResponseStrings(ParsedFixture(QStringLiteral("breakpoint_set.xml")));
    const qsizetype command = lines.indexOf(QStringLiteral("command=breakpoint_set"));
    const qsizetype transaction = lines.indexOf(QStringLiteral("transaction_id=0"));
    // Only the first position needs its own check: indexOf gives -1 for a missing line, and a
    // missing transaction_id then fails the comparison that follows.
    ASSERT_GE(command, 0) << lines.join(u' ').toStdString();
    EXPECT_GT(transaction, command);
    bool hasId = false;
    // The engine chooses the id, so no value is compared. "id=" has three characters, and a longer
    // line therefore has a value after it.
    for (const QString& line : lines)
        hasId = hasId || (line.startsWith(QLatin1String("id=")) && line.size() > 3);
    EXPECT_TRUE(hasId);

    const TDbgpElement init = ParsedFixture(QStringLiteral("init.xml"));
    EXPECT_EQ(init.Name, QStringLiteral("init"));
    EXPECT_EQ(init.Attribute(QStringLiteral("idekey")), QStringLiteral("corvel-test"));
}

TEST(DbgpReplies, BrokenXmlIsRefused) {
    // These 600 levels are properly closed, so their depth is the one reason to refuse them. The
    // 500-level reply above must still be read, so the parser's limit has to lie between the two.
    QByteArray deep;
    for (int i = 0; i < 600; ++i)
        deep += "<property>";
    for (int i = 0; i < 600; ++i)
        deep += "</property>";
    const QByteArray cases[] = {
        "",
        "<response><property></response>",
        "<response/><response/>",
        "not xml at all",
        "<response>&undefined;</response>",
        deep,
    };
    for (const QByteArray& xml : cases) {
        TDbgpElement root;
        EXPECT_FALSE(ParseDbgpPacket(xml, root)) << xml.left(60).toStdString();
        // After a refusal the element has no name, so a caller can't take a partly read packet for
        // a reply.
        EXPECT_TRUE(root.Name.isEmpty());
    }
}

// ---- Paths and commands -------------------------------------------------------------------------

TEST(DbgpPaths, LocalPathsAndFileUrisRoundTrip) {
    // Each pair is checked in both directions. Letters outside ASCII are encoded byte by byte from
    // UTF-8, é giving %C3%A9. A "%" in a name has to become %25, or decoding would read it as the
    // start of an escape; a bare "#" or "?" would end the path part of the URI. The backslash is
    // an ordinary character of a file name here.
    struct TCase {
        QString Path;
        QString Uri;
    } cases[] = {
        {QStringLiteral("/tmp/a.php"), QStringLiteral("file:///tmp/a.php")},
        {QStringLiteral("/tmp/dir with blank/é€.php"),
         QStringLiteral("file:///tmp/dir%20with%20blank/%C3%A9%E2%82%AC.php")},
        {QStringLiteral("/tmp/50%/a#b?.php"), QStringLiteral("file:///tmp/50%25/a%23b%3F.php")},
        {QStringLiteral("/tmp/back\\slash.php"), QStringLiteral("file:///tmp/back%5Cslash.php")},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DbgpFileUri(c.Path), c.Uri);
        EXPECT_EQ(DbgpLocalPath(c.Uri), c.Path);
    }
    // Code the engine evaluated has no file.
    EXPECT_EQ(DbgpLocalPath(QStringLiteral("dbgp://1")), QStringLiteral("dbgp://1"));
}

TEST(DbgpCommands, ArgumentsAreQuotedTheWayTheEngineReadsThem) {
    // A blank or a double quote makes quotes necessary; brackets, single quotes and é go bare.
    // Inside the quotes a backslash goes in front of each double quote and each backslash, so the
    // two characters \" in a key are sent as \\\" (four characters). The empty argument is sent as
    // a pair of quotes, so that it still takes its place in the line.
    struct TCase {
        QString Name;
        QString Sent;
    } cases[] = {
        {QStringLiteral("$a"), QStringLiteral("$a")},
        {QStringLiteral("$café"), QStringLiteral("$café")},
        {QStringLiteral("$a[3]"), QStringLiteral("$a[3]")},
        {QStringLiteral("$a[\"k\"]"), QStringLiteral("\"$a[\\\"k\\\"]\"")},
        {QStringLiteral("$o->a b"), QStringLiteral("\"$o->a b\"")},
        {QStringLiteral("$a[\"q\\\"t\"]"), QStringLiteral("\"$a[\\\"q\\\\\\\"t\\\"]\"")},
        {QStringLiteral("$a['x']"), QStringLiteral("$a['x']")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DbgpQuoteArgument(c.Name), c.Sent) << c.Name.toStdString();
}

TEST(DbgpCommands, TheCommandLinesTheClientWrites) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.path() + QStringLiteral("/a b é.php");
    QFile f(script);
    // The file has to exist, though it may be empty: BreakpointSet gives a different command for a
    // path where there is no file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString uri = DbgpFileUri(script);
    ASSERT_TRUE(uri.endsWith(QLatin1String("/a%20b%20%C3%A9.php")));
    const QString missing = dir.path() + QStringLiteral("/missing.php");
    // With false as the last argument a missing file just leaves out -f; with true, which adds "-r
    // 1", a missing file or a folder gives no command at all. PropertyGet and Eval trim the
    // expression, and PropertyGet gives an empty string for blanks alone. A page is sent as -p
    // only when one is passed. The trimmed "ü" with its quotes is the bytes 22 C3 BC 22, in Base64
    // IsO8Ig==.
    struct TCase {
        QString Made;
        QString Expected;
    } cases[] = {
        {DbgpCommand::BreakpointSet(4, 12, script, false),
         QStringLiteral("breakpoint_set -i 4 -t line -n 12 -f ") + uri},
        {DbgpCommand::BreakpointSet(4, 12, missing, false),
         QStringLiteral("breakpoint_set -i 4 -t line -n 12")},
        {DbgpCommand::BreakpointSet(4, 12, QString(), false),
         QStringLiteral("breakpoint_set -i 4 -t line -n 12")},
        {DbgpCommand::BreakpointSet(777, 3, script, true),
         QStringLiteral("breakpoint_set -i 777 -t line -r 1 -n 3 -f ") + uri},
        {DbgpCommand::BreakpointSet(777, 3, missing, true), QString()},
        {DbgpCommand::BreakpointSet(777, 3, dir.path(), true), QString()},
        {DbgpCommand::PropertyGet(QStringLiteral("  $a[\"k\"] "), 777),
         QStringLiteral("property_get -n \"$a[\\\"k\\\"]\" -d 0 -i 777")},
        {DbgpCommand::PropertyGet(QStringLiteral("$x"), 5),
         QStringLiteral("property_get -n $x -d 0 -i 5")},
        {DbgpCommand::PropertyGet(QStringLiteral(" \t "), 777), QString()},
        {DbgpCommand::PropertyGet(QStringLiteral("$r"), 777, 2),
         QStringLiteral("property_get -n $r -d 0 -p 2 -i 777")},
        // Base64 of the UTF-8 bytes: "ü" is C3 BC.
        {DbgpCommand::Eval(QStringLiteral(" \"ü\" "), 777),
         QStringLiteral("eval -i 777 -- IsO8Ig==")},
        {DbgpCommand::Eval(QStringLiteral("$a + 1"), 9), QStringLiteral("eval -i 9 -- JGEgKyAx")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Made, c.Expected);

    // The line is 21 characters but 22 bytes, since é takes two, and a NUL closes it.
    EXPECT_EQ(DbgpCommandBytes(QStringLiteral("property_get -n $café")),
              QByteArray("property_get -n $caf\xc3\xa9", 22) + '\0');
    // A NUL ends a command on the wire, so a line with one inside would reach the engine as two
    // commands, "run -i 1" and "stop". Such a line gives no bytes.
    EXPECT_TRUE(DbgpCommandBytes(QStringLiteral("run -i 1") + QChar(0) + "stop").isEmpty());
}

} // namespace
