#include "editor/model/easystrings.h"

#include "editor/model/easytab.h"
#include "editor/model/easyutils.h"
#include "editor/model/easywrap.h"
#include "foundation/myunicode.h"
#include "foundation/workcounters.h"

#include <QBuffer>
#include <QFile>

#include "editor/model/tests/testseeds.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <chrono>
#include <random>

namespace {

QByteArray Utf16(const QString& S, bool Big, bool Bom) {
    QByteArray out;
    if (Bom)
        out.append(Big ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (QChar c : S) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        out.append(Big ? hi : lo);
        out.append(Big ? lo : hi);
    }
    return out;
}

void Load(TEasyStrings& Lines, QByteArray Bytes) {
    QBuffer buffer(&Bytes);
    buffer.open(QIODevice::ReadOnly);
    Lines.LoadFromStream(buffer);
}

QByteArray Save(const TEasyStrings& Lines, TEasyStreamEncoding Encoding = esDefault) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Lines.SaveToStream(buffer, Encoding));
    return bytes;
}

struct TEvents {
    int Changing = 0;
    int Change = 0;
    void Attach(TEasyStrings& Lines) {
        Lines.OnChanging = [this](TEasyStrings*) { ++Changing; };
        Lines.OnChange = [this](TEasyStrings*) { ++Change; };
    }
};

QByteArray Fixture(const char* Name) {
    QFile file(QStringLiteral(CORVEL_TEST_DATA "/") + QLatin1String(Name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
    return file.readAll();
}

} // namespace

TEST(EasyStrings, TextWithABreakAfterEveryLine) {
    TEasyStrings lines;
    EXPECT_EQ(lines.GetTextAsStr(), QString());
    lines.Add(QStringLiteral("a"));
    lines.Add(QString());
    lines.Add(QStringLiteral("b"));
    struct Case {
        TEasyLineBreak Break;
        const char* Text;
    };
    for (Case c :
         {Case{lbLF, "a\n\nb\n"}, Case{lbCRLF, "a\r\n\r\nb\r\n"}, Case{lbCR, "a\r\rb\r"}}) {
        lines.SetLineBreak(c.Break);
        EXPECT_EQ(lines.GetTextAsStr(), QString::fromLatin1(c.Text));
    }
    EXPECT_EQ(lines.Text(), QStringLiteral("a\r\n\r\nb\r\n"));
}

TEST(EasyStrings, SetTextSplitsAtEveryKindOfBreak) {
    struct Case {
        const char* Text;
        QStringList Lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\n", {"a", ""}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\r\n\n", {"", "", ""}},
    };
    TEasyStrings lines;
    for (const Case& c : cases) {
        lines.SetText(QString::fromLatin1(c.Text));
        EXPECT_EQ(lines.ToStringList(), c.Lines) << c.Text;
    }
}

TEST(EasyStrings, LinesAreZeroTerminatedAndIndependentOfTheBuffer) {
    TEasyStrings lines;
    lines.SetText(QStringLiteral("first\r\nsecond\nthird"));
    QString second = lines.GetStr(1);
    EXPECT_EQ(second, QStringLiteral("second"));
    EXPECT_EQ(second.constData()[second.size()], QChar(0));
    EXPECT_EQ(lines.GetStrView(0).data()[5], QChar(0));
    second.append(QStringLiteral("!")); // must not write into the buffer
    EXPECT_EQ(lines.GetStr(1), QStringLiteral("second"));
    EXPECT_EQ(lines.GetStr(2), QStringLiteral("third"));
    const QString kept = lines.GetStr(0);
    lines.Clear();
    EXPECT_EQ(kept, QStringLiteral("first")) << "a line handed out outlives the buffer's text";
    EXPECT_EQ(lines.GetStr(0), QString());
}

TEST(EasyStrings, ChangeEvents) {
    TEasyStrings lines;
    TEvents events;
    events.Attach(lines);
    lines.Clear();
    EXPECT_EQ(events.Changing + events.Change, 0) << "clearing an empty buffer says nothing";

    lines.BeginUpdate();
    lines.Add(QStringLiteral("a"));
    lines.Add(QStringLiteral("b"));
    lines.Put(0, QStringLiteral("c"));
    lines.BeginUpdate();
    lines.Delete(1);
    lines.EndUpdate();
    EXPECT_EQ(events.Changing + events.Change, 0);
    lines.EndUpdate();
    EXPECT_EQ(events.Changing, 0);
    EXPECT_EQ(events.Change, 1);

    events = {};
    events.Attach(lines);
    lines.Put(0, QStringLiteral("x"));
    lines.Put(5, QStringLiteral("out of range"));
    lines.Delete(-1);
    lines.Exchange(0, 3);
    EXPECT_EQ(events.Changing, 1);
    EXPECT_EQ(events.Change, 1);

    events = {};
    events.Attach(lines);
    QByteArray bytes("one\ntwo\n");
    Load(lines, bytes);
    EXPECT_EQ(events.Change, 1) << "one change for a whole load";
    EXPECT_EQ(events.Changing, 0);
}

TEST(EasyStrings, ChangedRange) {
    TEasyStrings lines;
    lines.SetText(QStringLiteral("0\n1\n2\n3\n4\n"));
    lines.ResetChangedRange();
    lines.Put(3, QStringLiteral("x"));
    lines.Put(1, QStringLiteral("y"));
    EXPECT_EQ(lines.FirstChangedLine(), 1);
    EXPECT_EQ(lines.LastChangedLine(), 3);
    lines.Insert(2, QStringLiteral("z"));
    EXPECT_EQ(lines.LastChangedLine(), INT_MAX);
    lines.BeginUpdate();
    EXPECT_EQ(lines.FirstChangedLine(), -1) << "an update starts a new range";
    lines.EndUpdate();
}

// What a worker compares: every change of the text raises the revision; what the highlighting
// pass derives from the text and folding do not. The changed range counts the lines that came
// and went.
TEST(EasyStrings, RevisionFollowsTheTextOnly) {
    TEasyStrings lines;
    lines.SetText(QStringLiteral("0\n1\n2\n3\n4\n5\n"));
    struct Step {
        const char* Name;
        std::function<void(TEasyStrings&)> Do;
        bool Raises;
    };
    const Step steps[] = {
        {"put", [](TEasyStrings& l) { l.Put(1, QStringLiteral("x")); }, true},
        {"insert", [](TEasyStrings& l) { l.Insert(2, QStringLiteral("y")); }, true},
        {"delete", [](TEasyStrings& l) { l.Delete(0); }, true},
        {"exchange", [](TEasyStrings& l) { l.Exchange(0, 1); }, true},
        {"read-only mark", [](TEasyStrings& l) { l.SetLineReadOnly(0, true); }, true},
        {"set text", [](TEasyStrings& l) { l.SetText(QStringLiteral("a\nb\nc\nd\n")); }, true},
        {"styles", [](TEasyStrings& l) { l.SetStrData(0, QStringLiteral("\u0001")); }, false},
        {"state",
         [](TEasyStrings& l) {
             TEasyParserLineState s;
             s.State = 3;
             s.SaveStack = {1};
             l.SetLineState(1, TEasyLineState(s));
         },
         false},
        {"flags", [](TEasyStrings& l) { l.SetItemState(0, TEasyItemStates{istParsed}); }, false},
        {"fold", [](TEasyStrings& l) { l.SetCollapsed(0, true); }, false},
        {"out of range", [](TEasyStrings& l) { l.Put(99, QStringLiteral("z")); }, false},
    };
    for (const Step& step : steps) {
        const quint64 before = lines.Revision();
        step.Do(lines);
        EXPECT_EQ(lines.Revision() != before, step.Raises) << step.Name;
    }

    lines.SetText(QStringLiteral("0\n1\n2\n"));
    lines.ResetChangedRange();
    lines.Insert(1, QStringLiteral("a"));
    lines.Insert(1, QStringLiteral("b"));
    lines.Delete(0);
    EXPECT_EQ(lines.InsertedLines(), 2);
    EXPECT_EQ(lines.DeletedLines(), 1);
    lines.BeginUpdate();
    lines.SetText(QStringLiteral("x\ny\n"));
    EXPECT_EQ(lines.DeletedLines(), 4) << "a new text replaces every line";
    EXPECT_EQ(lines.InsertedLines(), 2);
    lines.EndUpdate();
    lines.ResetChangedRange();
    EXPECT_EQ(lines.InsertedLines() + lines.DeletedLines(), 0);
}

TEST(EasyStrings, StylesAndStates) {
    TEasyStrings lines;
    lines.Add(QStringLiteral("abcdef"));
    EXPECT_EQ(lines.GetData(0, 1), EasyNoStyle);
    EXPECT_EQ(lines.GetData(7, 1), EasyNoStyle);
    lines.PutData(0, 3, 2, 9);
    EXPECT_EQ(lines.GetStrData(0).size(), 4);
    EXPECT_EQ(lines.GetData(0, 1), EasyNoStyle);
    EXPECT_EQ(lines.GetData(0, 3), 9);
    EXPECT_EQ(lines.GetData(0, 4), 9);
    EXPECT_EQ(lines.GetData(0, 5), EasyNoStyle);
    lines.SetDataLength(0, 6);
    EXPECT_EQ(lines.GetData(0, 6), EasyNoStyle);
    lines.PutData(0, 1, 0, 3); // nothing
    EXPECT_EQ(lines.GetData(0, 1), EasyNoStyle);

    TEasyParserLineState state;
    state.State = 17;
    state.SaveState = 5;
    state.SaveStack = {1, 2};
    lines.SetLineState(0, TEasyLineState(state));
    lines.SetHiddenMark(0, QStringLiteral("..."));
    lines.SetParagraph(0, 4);
    EXPECT_EQ(lines.GetLineState(0).State(), 17);
    EXPECT_EQ(lines.GetLineState(0).SaveState(), 5);
    EXPECT_EQ(lines.GetLineState(0).SaveStack(), QList<int>({1, 2}));
    EXPECT_EQ(lines.GetLineState(0).ToParserState(), state);
    EXPECT_EQ(lines.GetHiddenMark(0), QStringLiteral("..."));
    EXPECT_EQ(lines.GetParagraph(0), 4);
    EXPECT_EQ(lines.GetTable(0), 65535);
    EXPECT_EQ(lines.GetLineState(1).State(), 0);
    EXPECT_TRUE(lines.GetLineState(3).SaveStack().isEmpty());
}

TEST(EasyStrings, ExchangeMovesTextStylesObjectParagraphAndTable) {
    TEasyStrings lines;
    lines.SetText(QStringLiteral("a\nb\n"));
    int object = 0;
    lines.PutObject(0, &object);
    lines.PutData(0, 1, 1, 7);
    lines.SetParagraph(0, 1);
    lines.SetAttribute(0, 2);
    TEasyParserLineState state;
    state.State = 11;
    lines.SetLineState(0, TEasyLineState(state));
    lines.SetLineReadOnly(0, true);
    lines.Exchange(0, 1);
    EXPECT_EQ(lines.GetStr(1), QStringLiteral("a"));
    EXPECT_EQ(lines.GetObject(1), &object);
    EXPECT_EQ(lines.GetData(1, 1), 7);
    EXPECT_EQ(lines.GetParagraph(1), 1);
    EXPECT_EQ(lines.GetAttribute(0), 2) << "stays with the position";
    EXPECT_EQ(lines.GetLineState(0).State(), 11);
    EXPECT_TRUE(lines.GetLineReadOnly(0));
    EXPECT_EQ(lines.GetObject(0), nullptr);
}

TEST(EasyStrings, StreamEncodings) {
    const QString text = QStringLiteral("<?php\r\necho \"\u00e9t\u00e9 \u4e2d\";\r\n");
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Unicode;
        TEasyStreamEncoding Found;
    };
    const Case cases[] = {
        {"UTF-16 LE with mark", Utf16(text, false, true), true, esUtf16LE},
        {"UTF-16 BE with mark", Utf16(text, true, true), true, esUtf16BE},
        {"UTF-16 LE without mark", Utf16(text, false, false), true, esUtf16LE},
        {"UTF-16 BE without mark", Utf16(text, true, false), true, esUtf16BE},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), false, esUtf8},
    };
    for (const Case& c : cases) {
        TEasyStrings lines;
        Load(lines, c.Bytes);
        EXPECT_EQ(lines.LoadSaveAsUnicode(), c.Unicode) << c.Name;
        EXPECT_EQ(lines.LoadEncoding(), c.Found) << c.Name;
        ASSERT_EQ(lines.Count(), 2) << c.Name;
        EXPECT_EQ(lines.GetStr(1), QStringLiteral("echo \"\u00e9t\u00e9 \u4e2d\";")) << c.Name;
        // Every load saves in the encoding it was found in: byte order and mark (or none) too.
        EXPECT_EQ(Save(lines), c.Bytes) << c.Name;
    }
}

// Opening and saving a file nobody changed gives its bytes back, whatever it holds: foundation
// decides the encoding, the buffer keeps it with the file's line breaks.
TEST(EasyStrings, UnchangedTextSavesByteForByte) {
    const QString text = QStringLiteral("<?php\r\necho \"\u00e9t\u00e9 \u4e2d\";\r\n");
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    const Case cases[] = {
        {"ascii, LF", "a\nb\n"},
        {"ascii, CR LF, no final break", "a\r\nb"},
        {"CR", "a\rb\r"},
        {"mixed breaks", "a\r\nb\nc\rd\n\ne\r\n"},
        {"CR before CR LF", "a\r\r\nb"},
        {"only breaks", "\n\r\n\r"},
        {"empty", ""},
        {"one break", "\n"},
        {"utf-8", text.toUtf8()},
        {"utf-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-8 with an invalid byte", text.toUtf8() + "\xE9\n"},
        {"utf-8 mark and an invalid byte", "\xEF\xBB\xBF" + text.toUtf8() + "\xE9"},
        {"utf-16 be with mark", Utf16(text, true, true)},
        {"utf-16 le, odd size", Utf16(text, false, true) + "x"},
        {"nul in a short file", QByteArray("abc\0def\r\n", 9)},
        {"legacy bytes", "caf\xE9\r\n\x81\x8D\x90"},
    };
    for (const Case& c : cases) {
        TEasyStrings lines;
        Load(lines, c.Bytes);
        EXPECT_TRUE(lines.LoadWarning().isEmpty()) << c.Name;
        EXPECT_EQ(Save(lines).toHex(' ').toStdString(), c.Bytes.toHex(' ').toStdString()) << c.Name;
    }
}

TEST(EasyStrings, LineBreaksOfEditedText) {
    TEasyStrings lines;
    Load(lines, QByteArray("a\r\nb\r\nc\n"));
    EXPECT_EQ(lines.LineBreak(), lbCRLF) << "the style the file uses most";
    lines.Insert(1, QStringLiteral("new"));
    EXPECT_EQ(Save(lines), QByteArray("a\r\nnew\r\nb\r\nc\n")) << "a new line takes the style";
    lines.SetLineBreak(lbLF);
    EXPECT_EQ(Save(lines), QByteArray("a\nnew\nb\nc\n")) << "a style set applies to every line";

    // New text: UTF-8 without mark, LF, a final break.
    TEasyStrings fresh;
    EXPECT_EQ(fresh.LineBreak(), lbLF);
    EXPECT_EQ(fresh.Encoding(), NoBOMUtf8Encoding());
    fresh.Add(QStringLiteral("x"));
    EXPECT_EQ(Save(fresh), QByteArray("x\n"));
}

// An ASCII file is UTF-8: what the user types into it is saved as UTF-8, not in a legacy page.
TEST(EasyStrings, AsciiFileTakesTypedTextAsUtf8) {
    TEasyStrings lines;
    Load(lines, QByteArray("<?php\necho 1;\n"));
    EXPECT_EQ(lines.LoadEncoding(), esUtf8);
    lines.Put(1, QStringLiteral("echo '\u00e9 \u20ac';"));
    EXPECT_EQ(Save(lines), QByteArray("<?php\necho '\xC3\xA9 \xE2\x82\xAC';\n"));
}

TEST(EasyStrings, LegacyCodePageRoundTrip) {
    const QByteArray bytes = Fixture("cp1252.txt");
    TEasyStrings lines;
    Load(lines, bytes);
    EXPECT_FALSE(lines.LoadSaveAsUnicode());
    EXPECT_EQ(lines.LoadEncoding(), esLegacy);
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.GetStr(0), QStringLiteral("Caf\u00e9 \u20ac5 \u201cquoted\u201d"));
    EXPECT_EQ(Save(lines), bytes) << "every byte, also the ones the code page leaves undefined";

    // A character the code page cannot hold: refused, nothing written.
    lines.Put(0, QStringLiteral("\u4e2d"));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(lines.SaveToStream(buffer));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(Save(lines, esUtf8).mid(3, 3), QStringLiteral("\u4e2d").toUtf8());
}

TEST(EasyStrings, LegacyCodePageKeepsEveryByte) {
    // Every byte but the line breaks, as one line.
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r')
            bytes.append(char(b));
    const auto at = [](int b) { return b - (b > '\n') - (b > '\r'); };
    TEasyStrings lines;
    Load(lines, bytes + "\r\n");
    EXPECT_EQ(lines.LoadEncoding(), esLegacy);
    ASSERT_EQ(lines.Count(), 1);
    const QString text = lines.GetStr(0);
    ASSERT_EQ(text.size(), 254);
    EXPECT_EQ(text[at(0x80)], QChar(0x20AC));
    EXPECT_EQ(text[at(0x81)], QChar(0x0081)) << "undefined in windows-1252";
    EXPECT_EQ(text[at(0x9F)], QChar(0x0178));
    EXPECT_EQ(text[at(0xE9)], QChar(0x00E9));
    EXPECT_EQ(Save(lines), bytes + "\r\n");
}

TEST(EasyStrings, LegacyCodePageIsTheProgramsOwn) {
    // One setting for the whole program: the editor reads and writes with it.
    struct TRestore {
        ~TRestore() { SetAnsiCodePage(1252); }
    } restore;
    ASSERT_TRUE(SetAnsiCodePage(28595)); // ISO-8859-5
    TEasyStrings lines;
    Load(lines, QByteArray("\xB0\xB1\r\n"));
    EXPECT_EQ(lines.GetStr(0), QStringLiteral("\u0410\u0411"));
    EXPECT_EQ(Save(lines), QByteArray("\xB0\xB1\r\n"));
    lines.Put(0, QStringLiteral("\u20AC"));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(lines.SaveToStream(buffer)) << "no byte for it in this page";
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(SetAnsiCodePage(4242));
    EXPECT_EQ(AnsiCodePage(), 28595);
}

TEST(EasyStrings, Utf16FixtureWithoutMark) {
    TEasyStrings lines;
    Load(lines, Fixture("utf16be-nomark.txt"));
    EXPECT_TRUE(lines.LoadSaveAsUnicode());
    EXPECT_EQ(lines.LoadEncoding(), esUtf16BE);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.GetStr(0), QStringLiteral("<?php // \u00fcber"));
    EXPECT_EQ(lines.GetStr(1), QStringLiteral("$x = 1;"));
}

TEST(EasyStrings, OddUtf16TailIsNotLost) {
    // A UTF-16 mark on an odd number of bytes: not UTF-16 after all, so the legacy page keeps
    // every byte instead of dropping the last one.
    const QByteArray bytes("\xFF\xFE"
                           "a\0b",
                           5);
    TEasyStrings lines;
    Load(lines, bytes);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.LoadEncoding(), esLegacy);
    EXPECT_FALSE(lines.GetStr(0).contains(QChar(0xFFFD)));
    EXPECT_EQ(Save(lines), bytes);
}

TEST(EasyStrings, SavingKeepsTheStoredTabs) {
    // The reading filter expands tabs for a document that keeps them; saving must write the
    // stored text, not what the filter shows.
    TTabStopList tabs;
    tabs.SetTabStops(QStringLiteral("4"));
    TEasyStrings lines;
    lines.OnGet = [&](TEasyStrings*, QString& S, bool ChangeTabs) {
        if (!ChangeTabs)
            S = tabs.GetRealString(S);
    };
    lines.Add(QStringLiteral("\tif ($x)"));
    EXPECT_EQ(lines.Get(0), QStringLiteral("    if ($x)"));
    EXPECT_EQ(Save(lines, esUtf8), QByteArray("\xEF\xBB\xBF\tif ($x)\n"));
}

TEST(EasyStrings, StoringFilterAppliesToLoadedAndPutText) {
    TTabStopList tabs;
    TEasyStrings lines;
    lines.OnGet = [&](TEasyStrings*, QString& S, bool ChangeTabs) {
        if (ChangeTabs)
            S = tabs.GetRealString(S);
    };
    Load(lines, QByteArray("a\tb\nplain\n"));
    EXPECT_EQ(lines.GetStr(0), QStringLiteral("a       b"));
    EXPECT_EQ(lines.GetStr(1), QStringLiteral("plain"));
    lines.Put(1, QStringLiteral("\t"));
    EXPECT_EQ(lines.GetStr(1), QStringLiteral("        "));
}

TEST(EasyStrings, FoldsHideAndShowTheirBlocks) {
    TEasyStrings lines;
    for (int i = 0; i < 12; ++i)
        lines.Add(QStringLiteral("line %1").arg(i));
    lines.SetHideLines(true);
    for (int i = 6; i <= 9; ++i) {
        TEasyItemStates st = lines.GetItemState(i);
        st.Include(istHidden);
        lines.SetItemState(i, st);
        lines.SetHiddenLevel(i, i <= 7 ? 1 : 2);
    }
    lines.SetExpanded(5, true);
    lines.SetCollapsed(7, true);
    EXPECT_FALSE(lines.GetLineVisible(8));
    EXPECT_FALSE(lines.GetLineVisible(9));

    lines.SetCollapsed(5, true);
    for (int i = 6; i <= 9; ++i)
        EXPECT_FALSE(lines.GetLineVisible(i)) << i;
    EXPECT_TRUE(lines.GetLineVisible(10));
    EXPECT_EQ(lines.VisibleCount(), 8);

    lines.SetExpanded(5, true);
    EXPECT_TRUE(lines.GetLineVisible(6));
    EXPECT_TRUE(lines.GetLineVisible(7));
    EXPECT_FALSE(lines.GetLineVisible(8));
    EXPECT_FALSE(lines.GetLineVisible(9));
    EXPECT_EQ(lines.HiddenLineCount(), 2);

    lines.SetCollapsed(5, true);
    lines.ExpandCollapsedAbove(8);
    EXPECT_TRUE(lines.GetExpanded(7)) << "the nearest collapsed line above";
    EXPECT_TRUE(lines.GetCollapsed(5));
}

namespace {

// The fold walk as a plain recursion over plain arrays: what showing and hiding must give. A
// nested fold start's block is the deeper lines after it (none when the next line is not
// deeper); a fold start that is itself hidden shows nothing of its block.
struct TFoldModel {
    std::vector<bool> Body, Expanded, Collapsed, Visible;
    std::vector<int> Level;

    void Update(int N) {
        const int count = int(Body.size());
        if (N + 1 >= count)
            return;
        const bool e = Expanded[N] && Visible[N];
        const int d = Level[N + 1];
        for (int l = N + 1; l < count && Body[l] && Level[l] >= d; ++l) {
            if (e && Level[l] == d && (Expanded[l] || Collapsed[l])) {
                Visible[l] = true;
                if (l + 1 < count && Level[l + 1] > d)
                    Update(l);
            } else if (!e || Level[l] == d) {
                Visible[l] = e;
            }
        }
    }
};

} // namespace

TEST(EasyStrings, FoldWalkMatchesAPlainRecursion) {
    for (unsigned seed : TestSeeds(40)) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const int n = 80;
        TEasyStrings lines;
        for (int i = 0; i < n; ++i)
            lines.Add(QString());
        lines.SetHideLines(true);
        TFoldModel m;
        m.Body.assign(n, false);
        m.Expanded.assign(n, false);
        m.Collapsed.assign(n, false);
        m.Visible.assign(n, true);
        m.Level.assign(n, 0);
        // Nested blocks, with some noise: levels that jump, bodies with gaps.
        int level = 0;
        for (int i = 0; i < n; ++i) {
            const int r = int(rng() % 10);
            if (r < 3 && level < 6)
                ++level;
            else if (r < 5 && level > 0)
                --level;
            else if (r == 9)
                level = int(rng() % 7);
            m.Level[i] = level;
            m.Body[i] = level > 0 && rng() % 12 != 0;
            m.Expanded[i] = rng() % 3 == 0;
            m.Collapsed[i] = !m.Expanded[i] && rng() % 3 == 0;
            TEasyItemStates st;
            st.Set(istHidden, m.Body[i]);
            st.Set(istExpanded, m.Expanded[i]);
            st.Set(istCollapsed, m.Collapsed[i]);
            lines.SetItemState(i, st);
            lines.SetHiddenLevel(i, quint8(level));
        }
        for (int step = 0; step < 120; ++step) {
            const int at = int(rng() % n);
            const bool value = rng() % 2 == 0;
            if (rng() % 2 == 0) {
                lines.SetExpanded(at, value);
                m.Expanded[at] = value;
                m.Collapsed[at] = false;
            } else {
                lines.SetCollapsed(at, value);
                m.Collapsed[at] = value;
                m.Expanded[at] = false;
            }
            m.Update(at);
            std::vector<int> hidden;
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(lines.GetLineVisible(i), bool(m.Visible[i]))
                    << "step " << step << " line " << i;
                if (!m.Visible[i])
                    hidden.push_back(i);
            }
            ASSERT_EQ(lines.InVisibleLines().Items(), hidden) << "step " << step;
        }
    }
}

TEST(EasyStrings, FoldingABigBlockIsNotQuadratic) {
    // Two blocks of 300,000 lines: collapsing the first used to insert its lines one by one in
    // front of the second's, moving all of those each time.
    const int n = 600000;
    TEasyStrings lines;
    lines.SetText(QString(n, u'\n'));
    lines.SetHideLines(true);
    for (int i = 0; i < n; ++i) {
        if (i == 0 || i == n / 2)
            continue;
        lines.SetItemState(i, TEasyItemStates{istHidden});
        lines.SetHiddenLevel(i, 1);
    }
    const qint64 before = lines.InVisibleLines().Moved();
    lines.SetCollapsed(n / 2, true);
    lines.SetCollapsed(0, true);
    EXPECT_EQ(lines.HiddenLineCount(), n - 2);
    lines.SetExpanded(0, true);
    EXPECT_EQ(lines.HiddenLineCount(), n / 2 - 1);
    EXPECT_EQ(lines.VisibleCount(), n / 2 + 1);
    // Each of the three folds writes the index once (about n entries at most); inserting the
    // first block's lines one by one would move the second block's 300,000 entries each time.
    EXPECT_LE(lines.InVisibleLines().Moved() - before, 4 * qint64(n))
        << "hidden-line entries moved one insert at a time";

    // A run of fold starts with empty blocks (the next line is not deeper): walking each one's
    // "block" walked the rest of the run again, exponentially often.
    TEasyStrings run;
    run.SetText(QString(n, u'\n'));
    run.SetHideLines(true);
    for (int i = 1; i < n; ++i) {
        run.SetItemState(i, TEasyItemStates{istHidden, istExpanded});
        run.SetHiddenLevel(i, 1);
    }
    run.SetCollapsed(0, true);
    EXPECT_EQ(run.HiddenLineCount(), n - 1);
    run.SetExpanded(0, true);
    EXPECT_EQ(run.HiddenLineCount(), 0);
}

TEST(EasyStrings, SetVisibleBelowAnOpenLineDoesNotHide) {
    TEasyStrings lines;
    lines.SetText(QStringLiteral("a\nb\nc\n"));
    lines.SetHideLines(true);
    int visibleChanges = 0;
    lines.OnChange = [&](TEasyStrings* S) { visibleChanges += S->VisibleChanged(); };
    lines.SetVisible(1, false);
    EXPECT_FALSE(lines.GetVisible(1));
    EXPECT_TRUE(lines.GetLineVisible(1));
    EXPECT_EQ(visibleChanges, 0);
    lines.SetCollapsed(0, true);
    EXPECT_FALSE(lines.GetLineVisible(1));
    lines.SetVisible(1, true);
    EXPECT_TRUE(lines.GetLineVisible(1));
    EXPECT_FALSE(lines.VisibleChanged());
}

TEST(EasyStrings, LinesAndRowsWithHiddenLines) {
    TEasyStrings lines;
    for (int i = 0; i < 10; ++i)
        lines.Add(QString::number(i));
    lines.SetHideLines(true);
    lines.SetLineVisible(3, false);
    lines.SetLineVisible(4, false);
    EXPECT_EQ(lines.LineToVisibleLine(5), 3);
    EXPECT_EQ(lines.LineToVisibleLine(3), 3);
    EXPECT_EQ(lines.LineToVisibleLine(2), 2);
    EXPECT_EQ(lines.VisibleLineToLine(3), 5);
    EXPECT_EQ(lines.VisibleLineToLine(2), 2);
    EXPECT_EQ(lines.VisibleCount(), 8);
    lines.SetHideLines(false);
    EXPECT_EQ(lines.LineToVisibleLine(5), 5);
    EXPECT_EQ(lines.HiddenLineCount(), 0);
    lines.SetHideLines(true);
    EXPECT_EQ(lines.HiddenLineCount(), 2) << "rebuilt from the lines' own marks";
}

TEST(EasyStrings, InsertingBeforeAHiddenLineKeepsItHidden) {
    TEasyStrings lines;
    lines.SetText(QStringLiteral("0\n1\n2\n3\n"));
    lines.SetHideLines(true);
    lines.SetLineVisible(2, false);
    lines.Insert(2, QStringLiteral("new"));
    EXPECT_TRUE(lines.GetLineVisible(2)) << "the new line";
    EXPECT_FALSE(lines.GetLineVisible(3)) << "the hidden line moved down";
    EXPECT_EQ(lines.InVisibleLines().Items(), std::vector<int>{3});
    lines.Delete(0);
    EXPECT_EQ(lines.InVisibleLines().Items(), std::vector<int>{2});
    EXPECT_FALSE(lines.GetLineVisible(2));
}

TEST(EasyStrings, PastingAboveAFoldDoesNotMoveItsLinesEachTime) {
    // Every inserted line moves all hidden lines below it; 60,000 inserted lines above 600,000
    // hidden ones used to take 36 billion moves.
    const int n = 600000;
    TEasyStrings lines;
    lines.SetText(QString(n, u'\n'));
    lines.SetHideLines(true);
    for (int i = 1; i < n; ++i)
        lines.SetLineVisible(i, false);
    const qint64 before = lines.InVisibleLines().Moved();
    for (int i = 0; i < 60000; ++i)
        lines.Insert(1 + i, QStringLiteral("pasted"));
    for (int i = 0; i < 1000; ++i)
        lines.Delete(1);
    EXPECT_EQ(lines.HiddenLineCount(), n - 1);
    EXPECT_EQ(lines.VisibleCount(), 1 + 59000);
    EXPECT_FALSE(lines.GetLineVisible(59001));
    EXPECT_EQ(lines.InVisibleLines().Items().front(), 59001);
    EXPECT_EQ(lines.InVisibleLines().Items().back(), n - 1 + 59000);
    // The pending move is taken once, when the entries are read above (n entries); moving
    // them on every insert would be 60,000 times that.
    EXPECT_LE(lines.InVisibleLines().Moved() - before, 2 * qint64(n))
        << "hidden lines moved on every insert";
}

TEST(EasyStrings, ManyInsertsAtOnePlaceStayFast) {
    TEasyStrings lines;
    lines.SetText(QString(200000, QLatin1Char('\n')));
    const qint64 before = lines.MovedLineRecords();
    for (int i = 0; i < 20000; ++i)
        lines.Insert(10, QStringLiteral("pasted"));
    for (int i = 0; i < 20000; ++i)
        lines.Delete(10);
    EXPECT_EQ(lines.Count(), 200000);
    // Moving every record behind the place on each insert would be 20000 times the line count;
    // the gap moves them a few times in all.
    EXPECT_LE(lines.MovedLineRecords() - before, 4 * qint64(lines.Count()))
        << "records moved on every insert";
}

// ---------------------------------------------------------------------------------------------
// A seeded random sequence of edits, hiding and wrapping against a naive model.

namespace {

struct TNaive {
    QStringList Lines;
    std::vector<bool> Hidden;

    int VisibleBefore(int Line) const {
        return int(std::count(Hidden.begin(), Hidden.begin() + Line, false));
    }
};

constexpr int WrapWidth = 7;

int RowsOf(const QString& S) {
    return std::max<int>(1, int((S.size() + WrapWidth - 1) / WrapWidth));
}

void WrapInto(TEasyWrapList& Map, const TEasyStrings& Lines, int First, int Last) {
    for (int line = First; line <= Last && line < Lines.Count(); ++line) {
        const int rows = RowsOf(Lines.GetStr(line));
        for (int r = 0; r < rows; ++r)
            Map.Add({line, r + 1 == rows ? INT_MAX : (r + 1) * WrapWidth, r * WrapWidth, false});
    }
}

QString RandomText(std::mt19937& Rng) {
    static const char16_t alphabet[] = u"abc \t{}\u00e9\u4e2d";
    QString s;
    const int len = int(Rng() % 20);
    for (int k = 0; k < len; ++k)
        s.append(QChar(alphabet[Rng() % 10]));
    return s;
}

void CheckAgainst(const TEasyStrings& Lines, TEasyWrapList& Map, const TNaive& Model) {
    ASSERT_EQ(Lines.Count(), Model.Lines.size());
    ASSERT_EQ(Lines.ToStringList(), Model.Lines);
    QString joined;
    for (const QString& s : Model.Lines)
        joined += s + QLatin1Char('\n');
    ASSERT_EQ(Lines.GetTextAsStr(), joined);
    // The length kept as the lines change is the one a walk over them counts.
    qint64 length = 0;
    for (const QString& s : Model.Lines)
        length += s.size();
    ASSERT_EQ(Lines.TextLength(), length);
    const int visible = int(std::count(Model.Hidden.begin(), Model.Hidden.end(), false));
    ASSERT_EQ(Lines.VisibleCount(), visible);
    for (int i = 0; i < Lines.Count(); ++i) {
        ASSERT_EQ(Lines.GetLineVisible(i), !Model.Hidden[i]) << "line " << i;
        ASSERT_EQ(Lines.LineToVisibleLine(i), Model.VisibleBefore(i)) << "line " << i;
    }
    int row = 0;
    for (int i = 0; i < Lines.Count(); ++i)
        if (!Model.Hidden[i]) {
            ASSERT_EQ(Lines.VisibleLineToLine(row), i) << "row " << row;
            ++row;
        }

    // The wrap map, synchronised with the hidden lines.
    Lines.SynchronizeHiddenLinesWithWrapList(&Map);
    int displayRow = 0;
    for (int i = 0; i < Lines.Count(); ++i) {
        if (Model.Hidden[i])
            continue;
        const int len = int(Model.Lines[i].size());
        const int rows = RowsOf(Model.Lines[i]);
        for (int col = 0; col <= len; col += 3) {
            const int r = std::min(col / WrapWidth, rows - 1);
            const QPoint wrap = Map.PointToWrapPoint(QPoint(col, i), false);
            ASSERT_EQ(wrap, QPoint(col - r * WrapWidth, displayRow + r))
                << "line " << i << " col " << col;
            ASSERT_EQ(Map.WrapPointToPoint(wrap), QPoint(col, i));
        }
        ASSERT_EQ(Map.PointToWrapPoint(QPoint(INT_MAX, i), false).y(), displayRow + rows - 1);
        ASSERT_EQ(Lines.LineToVisibleLine(i, &Map), displayRow);
        ASSERT_EQ(Lines.VisibleLineToLine(displayRow, &Map), i);
        displayRow += rows;
    }
}

} // namespace

TEST(EasyStrings, RandomEditsFoldsAndWrapsMatchANaiveModel) {
    for (unsigned seed : TestSeeds(24)) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        TEasyStrings lines;
        TNaive model;
        QString initial;
        for (int i = 0; i < 30; ++i) {
            const QString s = RandomText(rng);
            initial += s + (i % 3 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
            model.Lines.append(s);
        }
        lines.SetText(initial);
        lines.SetLineBreak(lbLF);
        model.Hidden.assign(model.Lines.size(), false);
        lines.SetHideLines(true);

        TEasyWrapList map;
        map.OnWrap = [&](TEasyWrapList* Sender, int First, int Last) {
            WrapInto(*Sender, lines, First, Last);
        };
        map.CheckWrapUpdated(lines.Count() - 1, false);
        for (int step = 0; step < 250; ++step) {
            const int n = lines.Count();
            const int op = int(rng() % 10);
            bool rewrap = true;
            if (op <= 2 || n == 0) {
                const int at = int(rng() % (n + 1));
                const QString s = RandomText(rng);
                lines.Insert(at, s);
                model.Lines.insert(at, s);
                model.Hidden.insert(model.Hidden.begin() + at, false);
            } else if (op <= 4) {
                const int at = int(rng() % n);
                lines.Delete(at);
                model.Lines.removeAt(at);
                model.Hidden.erase(model.Hidden.begin() + at);
            } else if (op <= 6) {
                const int at = int(rng() % n);
                const QString s = RandomText(rng);
                lines.Put(at, s);
                model.Lines[at] = s;
                // Only the changed line is re-wrapped.
                map.ClearLines(at, at);
                WrapInto(map, lines, at, at);
                rewrap = false;
            } else if (op <= 8) {
                const int a = int(rng() % n);
                const int b = std::min(n - 1, a + int(rng() % 5));
                const bool hide = rng() % 3 != 0;
                for (int i = a; i <= b; ++i) {
                    lines.SetLineVisible(i, !hide);
                    model.Hidden[i] = hide;
                }
                rewrap = false;
            } else {
                const int a = int(rng() % n);
                const int b = int(rng() % n);
                lines.Exchange(a, b);
                model.Lines.swapItemsAt(a, b);
                map.ClearLines(std::min(a, b), std::min(a, b));
                map.ClearLines(std::max(a, b), std::max(a, b));
                WrapInto(map, lines, a, a);
                if (b != a)
                    WrapInto(map, lines, b, b);
                rewrap = false;
            }
            if (rewrap)
                map.ClearList();
            map.CheckWrapUpdated(lines.Count() - 1, false);
            SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op);
            CheckAgainst(lines, map, model);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// Snapshots of a large buffer reuse the line tables of snapshots that are gone; each one keeps
// the text as it stood when it was taken, whatever is taken, edited or dropped after it.
TEST(EasyStringsSnapshot, KeepsItsTextWhileTablesAreReused) {
    TEasyStrings lines;
    QByteArray bytes;
    for (int i = 0; i < 40000; ++i)
        bytes += "line " + QByteArray::number(i) + "\n";
    lines.LoadFromBytes(bytes);
    // The first Enter of a loaded file opens room in the table it was loaded in.
    lines.Insert(20000, QStringLiteral("inserted"));
    EXPECT_EQ(lines.GetStr(20000), QStringLiteral("inserted"));
    EXPECT_EQ(lines.GetStr(20001), QStringLiteral("line 20000"));
    lines.Delete(20000);
    const QString original = QString::fromLatin1(bytes);

    auto first = std::make_unique<TEasyTextSnapshot>(lines.Snapshot());
    lines.Put(0, QStringLiteral("changed"));
    const TEasyTextSnapshot second = lines.Snapshot();
    const auto* firstTable = first->Lines.data();
    first.reset();
    lines.Insert(1, QStringLiteral("added"));
    const TEasyTextSnapshot third = lines.Snapshot();
    EXPECT_EQ(third.Lines.data(), firstTable) << "the table of the snapshot gone is taken again";
    EXPECT_NE(third.Lines.data(), second.Lines.data());

    QString changed = original;
    changed.replace(0, 6, QStringLiteral("changed"));
    EXPECT_EQ(second.Text(), changed);
    EXPECT_EQ(third.Text(), changed.left(8) + QStringLiteral("added\n") + changed.mid(8));
    // A copy is its own: dropping it gives its table back, the original keeps its text.
    {
        const TEasyTextSnapshot copy = second;
        EXPECT_NE(copy.Lines.data(), second.Lines.data());
    }
    EXPECT_EQ(second.Text(), changed);
}

// A snapshot takes back the table of the buffer's last one and rewrites the lines changed
// since: whatever the edits between (lines written, inserted, deleted, exchanged, the breaks
// set for all), and whichever snapshots are still held, each one holds the text as it stood.
TEST(EasyStringsSnapshot, ANewSnapshotRewritesOnlyTheLinesChangedSinceTheLast) {
    for (const unsigned seed : TestSeeds(4)) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " (CORVEL_SEED replays it)");
        QRandomGenerator random(seed);
        // The model: each line's text and its own break (-1: the buffer's).
        struct TLine {
            QString Text;
            int Break;
        };
        std::vector<TLine> model;
        QByteArray bytes;
        for (int i = 0; i < 30000; ++i) {
            const bool crlf = i % 7 == 3;
            bytes += "line " + QByteArray::number(i) + (crlf ? "\r\n" : "\n");
            model.push_back({QStringLiteral("line %1").arg(i), crlf ? int(lbCRLF) : -1});
        }
        TEasyStrings lines;
        lines.LoadFromBytes(bytes);
        static const char* const breaks[3] = {"\r\n", "\r", "\n"};
        const auto expected = [&] {
            QString text;
            for (const TLine& l : model)
                text +=
                    l.Text + QLatin1String(breaks[l.Break >= 0 ? l.Break : int(lines.LineBreak())]);
            return text;
        };
        ASSERT_EQ(lines.Snapshot().Text(), QString::fromLatin1(bytes));
        std::optional<TEasyTextSnapshot> held; // a snapshot still in use when the next is taken
        QString heldText;
        for (int step = 0; step < 400; ++step) {
            const int count = int(model.size());
            const int at = int(random.bounded(count));
            const QString text = QStringLiteral("edit %1").arg(step);
            switch (random.bounded(10)) {
            case 0:
            case 1:
            case 2:
                lines.Put(at, text);
                model[size_t(at)].Text = text;
                break;
            case 3:
            case 4:
                lines.Insert(at, text);
                model.insert(model.begin() + at, {text, -1});
                break;
            case 5:
            case 6:
                lines.Delete(at);
                model.erase(model.begin() + at);
                break;
            case 7: {
                const int other = int(random.bounded(count));
                lines.Exchange(at, other);
                std::swap(model[size_t(at)].Text, model[size_t(other)].Text);
                break;
            }
            case 8:
                if (random.bounded(8) == 0) {
                    const auto value = TEasyLineBreak(random.bounded(3));
                    lines.SetLineBreak(value);
                    for (TLine& l : model)
                        l.Break = -1;
                }
                break;
            default:
                break;
            }
            if (random.bounded(3) != 0)
                continue;
            TEasyTextSnapshot snap = lines.Snapshot();
            ASSERT_EQ(snap.Text(), expected()) << "step " << step;
            if (held) {
                ASSERT_EQ(held->Text(), heldText) << "a snapshot kept its text, step " << step;
            }
            // The one held goes (its table back to the pool) before the new one is held.
            if (random.bounded(4) == 0) {
                held.reset();
                heldText = snap.Text();
                held.emplace(std::move(snap));
            } else if (random.bounded(2) == 0) {
                held.reset();
            }
        }
    }
}

// One line written between two snapshots of a large text: the second rewrites that line.
TEST(EasyStringsSnapshot, ALineWrittenCostsTheNextSnapshotThatLine) {
    TEasyStrings lines;
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "line " + QByteArray::number(i) + "\n";
    lines.LoadFromBytes(bytes);
    // Each snapshot is gone (its table back) before the next is taken, as a recovery pass's
    // and a syntax check's are.
    const auto written = [&lines](const std::function<void(const TEasyTextSnapshot&)>& Check) {
        const TWorkCounters before = ThreadWorkCounters();
        const TEasyTextSnapshot snap = lines.Snapshot();
        const qint64 n = (ThreadWorkCounters() - before).SnapshotLines;
        Check(snap);
        return n;
    };
    EXPECT_EQ(written([](const TEasyTextSnapshot&) {}), 100000);
    lines.Put(50000, QStringLiteral("typed"));
    EXPECT_EQ(written([](const TEasyTextSnapshot& S) { EXPECT_EQ(S.Lines.size(), 100000u); }), 1);
    // An Enter: the new line is written, the lines below it are moved in the table.
    lines.Insert(50001, QString());
    EXPECT_EQ(written([](const TEasyTextSnapshot& S) {
                  EXPECT_EQ(S.Text().section(u'\n', 49999, 50002),
                            QStringLiteral("line 49999\ntyped\n\nline 50001"));
              }),
              1);
    // A snapshot still being written when the next is taken, as a recovery copy and a syntax
    // check together: the first time the second one needs a table of its own (a full copy);
    // from then on each patches the table of the snapshot before it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const TWorkCounters before = ThreadWorkCounters();
        const TEasyTextSnapshot writing = lines.Snapshot();
        EXPECT_EQ((ThreadWorkCounters() - before).SnapshotLines, 0);
        lines.Put(10 + round, QStringLiteral("x"));
        const qint64 n = written([round](const TEasyTextSnapshot& S) {
            EXPECT_EQ(S.Text().section(u'\n', 10 + round, 10 + round), QStringLiteral("x"));
        });
        EXPECT_EQ(n, round == 0 ? 100001 : 2) << "lines 10 and 11 changed since its table's";
        EXPECT_EQ(writing.Text().section(u'\n', 10 + round, 10 + round),
                  QStringLiteral("line %1").arg(10 + round));
    }
    // Snapshots one after the other use one table; the other keeps what it needs, however many
    // pass: the next overlap patches it from line 11 (the last line written since its
    // snapshot) to line 30.
    const auto none = [](const TEasyTextSnapshot&) {};
    for (int i = 0; i < 6; ++i) {
        lines.Put(20 + i, QStringLiteral("y"));
        EXPECT_EQ(written(none), 1);
    }
    const TEasyTextSnapshot writing = lines.Snapshot();
    lines.Put(30, QStringLiteral("z"));
    EXPECT_EQ(written([](const TEasyTextSnapshot& S) {
                  EXPECT_EQ(S.Text().section(u'\n', 10, 11), QStringLiteral("x\nx"));
                  EXPECT_EQ(S.Text().section(u'\n', 30, 30), QStringLiteral("z"));
              }),
              20);
}

// The count of lines not current follows every way a line record comes, goes or changes its
// flags; the highlighting pass trusts it to stop walking.
TEST(EasyStringsUnparsed, CountEqualsTheLinesWithoutTheFlag) {
    TEasyStrings lines;
    const auto naive = [&] {
        int n = 0;
        for (int i = 0; i < lines.Count(); ++i)
            n += !lines.GetItemState(i).Contains(istParsed);
        return n;
    };
    lines.LoadFromBytes("a\nb\nc\nd\n");
    EXPECT_EQ(lines.UnparsedLines(), 4);
    std::mt19937 random(TestSeed(61));
    for (int step = 0; step < 2000; ++step) {
        const int count = lines.Count();
        const int at = count > 0 ? int(random() % unsigned(count)) : 0;
        switch (random() % 6) {
        case 0:
            lines.Insert(at, QStringLiteral("new"));
            break;
        case 1:
            lines.Delete(at);
            break;
        case 2:
        case 3: {
            TEasyItemStates st = lines.GetItemState(at);
            if (random() % 2)
                st.Include(istParsed);
            else
                st.Exclude(istParsed);
            st.Include(istExpanded);
            lines.SetItemState(at, st);
            break;
        }
        case 4:
            lines.Put(at, QStringLiteral("put"));
            break;
        default:
            if (step % 500 == 0)
                lines.LoadFromBytes("x\ny\n");
            else if (step % 700 == 0)
                lines.Clear();
            break;
        }
        ASSERT_EQ(lines.UnparsedLines(), naive()) << "step " << step;
    }
}

// A text of several megabytes is encoded a stretch of lines at a time where the encoding allows
// it: the bytes are those of the whole text encoded at once, surrogate pairs and every kind of
// break at the stretches' ends included, and a character the page cannot hold fails the whole
// however far down it stands.
TEST(EasyStrings, ALongTextEncodesAsTheWholeTextWould) {
    QString text;
    static const char* const breaks[3] = {"\r\n", "\r", "\n"};
    for (int i = 0; text.size() < 1'500'000; ++i)
        text += QStringLiteral("line %1 caf\u00e9 \u20ac").arg(i) +
                (i % 7 == 0 ? QStringLiteral("\U0001F600") : QString()) +
                QLatin1String(breaks[i % 3]);
    struct Row {
        int CodePage;
        bool Emoji;
        bool Ok;
    };
    const Row rows[] = {{65001, true, true}, {1200, true, true},  {1201, true, true},
                        {1252, false, true}, {1252, true, false}, {932, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.CodePage);
        QString source = text;
        if (!row.Emoji)
            source.remove(QStringLiteral("\U0001F600"));
        TEasyStrings lines;
        lines.SetText(source);
        TEasyTextSnapshot snap = lines.Snapshot();
        snap.Encoding = TEncoding::GetEncoding(row.CodePage);
        ASSERT_TRUE(snap.Encoding);
        bool wholeOk = true;
        const QByteArray whole = snap.Encoding->Encode(snap.Text(), &wholeOk);
        EXPECT_EQ(wholeOk, row.Ok);
        QByteArray bytes;
        QString error;
        const bool ok = snap.ToBytes(bytes, esDefault, &error);
        EXPECT_EQ(ok, row.Ok) << error.toStdString();
        if (ok)
            EXPECT_TRUE(bytes == snap.Encoding->GetPreamble() + whole);
        else
            EXPECT_FALSE(error.isEmpty());
    }
}
