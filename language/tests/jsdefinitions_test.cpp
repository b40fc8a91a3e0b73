// The script definitions file: members of a type with its ancestors, keywords, member hints
// (with an inheritance cycle in the file), library functions in hints, and the shipped
// data/javascr.ini.
#include "language/jsdefinitions.h"

#include "foundation/datafiles.h"
#include "language/extlibraries.h"
#include "language/jsdom.h"
#include "language/tests/codeindextesting.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString FixtureDefs =
    QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/js_defs.ini");
const QString ShippedDefs = QStringLiteral(CORVEL_SOURCE_DIR "/data/javascr.ini");

// "name kind bold text" per item, joined by " | ".
QString Describe(const TPArrJsItems& Items) {
    QStringList out;
    for (const PTJsItem& item : Items) {
        const char* kind = item->ItemType == jitBuiltInFunc       ? "f"
                           : item->ItemType == jitBuiltInProperty ? "p"
                           : item->ItemType == jitBuiltInEvent    ? "e"
                           : item->ItemType == jitKeyword         ? "k"
                                                                  : "o";
        out << item->Name + u' ' + QLatin1String(kind) +
                   (item->Formatting == u"#BOLD#" ? QStringLiteral(" B") : QString()) +
                   (item->Text.isEmpty() ? QString() : u' ' + item->Text);
    }
    return out.join(QStringLiteral(" | "));
}

class JsDefinitions : public testing::Test {
protected:
    void SetUp() override {
        ResetJsHintCache();
        Defs = std::make_unique<TMemDataFile>(FixtureDefs);
    }
    void TearDown() override { ResetJsHintCache(); }

    std::unique_ptr<TMemDataFile> Defs;
};

TEST_F(JsDefinitions, MembersOfATypeAndItsAncestors) {
    const struct {
        const char* Section;
        bool Inherited;
        const char* Expected;
    } cases[] = {
        // The parameter list joins a function's name, the return type its text; a line of two
        // fields has no type.
        {"Math", false, "max(a, b) f B %Number% | foo(a, b) f B %Number% | short p B"},
        // The type's own members hide inherited ones of the same name (click), and members
        // inherited from the base interfaces are never bold (style, title).
        {"HTMLInputElement", false,
         "value p B %String% | click(times) f B %void% | focus() f B %void% | "
         "style o %CSSStyleDeclaration% | title p %String% | getAttribute(name) f %String% | "
         "setAttribute(name, value) f %void% | id p %String% | appendChild(node) f %Node% | "
         "nodeName p %String% | addEventListener(type, listener) f %void%"},
        // An alias with an empty section lists its target's members.
        {"style", false, "color p B %String% | display p B %String%"},
        // The global objects, without fields or ancestors.
        {"%objects", false,
         "window o | document o | Math o | Document o | HTMLElement o | HTMLInputElement o | "
         "HTMLFormElement o | Element o | Node o | String o | Array o | Loop1 o"},
        // A cycle in "%inheritance" lists each type once and ends.
        {"Loop1", false, "one(a) f B %void% | two(b) f B %void% | three(c) f B %void%"},
        {"Loop3", true, "three(c) f B %void% | one(a) f B %void% | two(b) f B %void%"},
        // A type the file does not know.
        {"Nothing", false, ""},
    };
    for (const auto& c : cases) {
        TPArrJsItems items;
        LoadJsObjectMembers(*Defs, QString::fromUtf8(c.Section), items, c.Inherited);
        EXPECT_EQ(Describe(items).toStdString(), c.Expected) << c.Section;
    }
}

TEST_F(JsDefinitions, InheritedMembersYieldToItemsAlreadyListed) {
    TPArrJsItems items;
    auto own = std::make_unique<TJsItem>();
    own->Name = QStringLiteral("color()");
    items.push_back(std::move(own));
    // As an ancestor's members: an item named like one of them keeps it out.
    LoadJsObjectMembers(*Defs, QStringLiteral("CSSStyleDeclaration"), items, true);
    EXPECT_EQ(Describe(items).toStdString(), "color() o | display p B %String%");
}

TEST_F(JsDefinitions, Keywords) {
    TPArrJsItems items;
    LoadJsKeywords(*Defs, false, items);
    EXPECT_EQ(Describe(items).toStdString(),
              "var k B var | new k B new | this k B this | typeof k B typeof");
    DisposeJsItems(items);
    LoadJsKeywords(*Defs, true, items);
    EXPECT_EQ(Describe(items).toStdString(), "new k B new | this k B this | typeof k B typeof");
}

TEST_F(JsDefinitions, MemberHints) {
    const struct {
        const char* Type;
        const char* Member;
        const char* Expected; // empty: none
    } cases[] = {
        {"Math", "foo", "foo(a, b)\r\n[Math] Does foo Returns: Number"},
        // A line of two fields gives no hint.
        {"Math", "short", ""},
        // Found further up the object's own chain, shown as the object's.
        {"HTMLInputElement", "appendChild",
         "appendChild(node)\r\n[HTMLInputElement] Appends a child. Returns: Node"},
        {"HTMLInputElement", "click",
         "click(times)\r\n[HTMLInputElement] Clicks the input. "
         "Returns: void"},
        // Letter case of the type does not matter, as for the file's sections.
        {"document", "getElementById",
         "getElementById(elementId)\r\n[Document] Returns the element with that id. Returns: "
         "HTMLElement"},
        // A type that is no global object: its ancestors are asked in turn.
        {"form", "submit", "submit()\r\n[HTMLFormElement] Submits the form. Returns: void"},
        {"style", "color", ""},
        // Without a type: the member of the global object read last.
        {"", "title", "title\r\n[HTMLFormElement] The advisory title. Returns: String"},
        {"", "max", "max(a, b)\r\n[Math] The larger. Returns: Number"},
        // The cycle ends: a member of one of its types is found, one of none is not.
        {"Loop1", "three", "three(c)\r\n[Loop1] In loop three. Returns: void"},
        {"Loop2", "nothing", ""},
        {"Loop1", "nothing", ""},
        {"Math", "", ""},
    };
    for (const auto& c : cases) {
        QString hint = QStringLiteral("obj");
        const bool found =
            GetJsMemberHint(*Defs, QString::fromUtf8(c.Type), QString::fromUtf8(c.Member), hint);
        EXPECT_EQ(found, *c.Expected != 0) << c.Type << "." << c.Member;
        EXPECT_EQ(hint.toStdString(), c.Expected) << c.Type << "." << c.Member;
    }
    THintLookupRecord record;
    ASSERT_TRUE(
        FindJsHintRecord(*Defs, QStringLiteral("window"), QStringLiteral("document"), record));
    EXPECT_EQ(record.RetType, QStringLiteral("Document"));
}

TEST_F(JsDefinitions, TheIndexIsBuiltOnceFromTheFirstFile) {
    QString hint;
    ASSERT_TRUE(GetJsMemberHint(*Defs, QStringLiteral("Math"), QStringLiteral("max"), hint));
    // Another file later changes nothing until the index is reset.
    TMemDataFile other(QString{});
    other.WriteValue(QStringLiteral("%objects"), QStringLiteral("Math"));
    other.WriteString(QStringLiteral("Math"), QStringLiteral("min"),
                      QStringLiteral("1;1;(a, b);;;Number;The smaller."));
    hint.clear();
    EXPECT_TRUE(GetJsMemberHint(other, QStringLiteral("Math"), QStringLiteral("max"), hint));
    hint.clear();
    EXPECT_FALSE(GetJsMemberHint(other, QStringLiteral("Math"), QStringLiteral("min"), hint));
    ResetJsHintCache();
    EXPECT_TRUE(GetJsMemberHint(other, QStringLiteral("Math"), QStringLiteral("min"), hint));
}

// A library function of the object asked for is added to the hint, also where the file has
// nothing.
class JsDefinitionsLibrary : public JsDefinitions {
protected:
    void SetUp() override {
        JsDefinitions::SetUp();
        ASSERT_TRUE(Sandbox.Valid());
        const QString folder = Sandbox.Path() + QStringLiteral("/program/data/libraries/");
        QDir().mkpath(folder);
        Write(folder + QStringLiteral("libraries.ini"),
              "[%ext_libraries]\n1=jQ\n[%jQ]\nentries=jq.ini\nfiletype=JavaScript\n");
        Write(folder + QStringLiteral("jq.ini"),
              "[a]\nittype=class\nname=jQuery\nsignatureCount=1\nsignaturereturns1=jQuery\n"
              "ittype1=class\n"
              "[b]\nittype=method\nname=jQuery.each\nsignatureCount=1\nargument1_1=obj\n"
              "argument1_2=callback\nsignaturereturns1=Object\nsignaturedescr1=Iterates\n"
              "signatureversion1=1.0\nittype1=method\n"
              "[c]\nittype=method\nname=jQuery.max\nsignatureCount=1\nargument1_1=x\n"
              "signaturereturns1=Number\nittype1=method\n");
        TExtLibraryHooks hooks;
        hooks.IsFrameworkEnabled = [](const QString&) { return true; };
        hooks.DocTypeName = [](int Code) {
            return Code == ldtJavaScript ? QStringLiteral("JavaScript") : QStringLiteral("x");
        };
        hooks.DocTypeByName = [](const QString& Name) {
            return Name == u"JavaScript" ? int(ldtJavaScript) : 0;
        };
        SetExtLibraryHooks(hooks);
        LoadExternalLibraries();
    }
    void TearDown() override {
        FreeLibraryItems();
        ExternalLibraries().clear();
        SetExtLibraryHooks({});
        JsDefinitions::TearDown();
    }
    static void Write(const QString& Path, const char* Text) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
    }

    TCodeIndexSandbox Sandbox;
};

TEST_F(JsDefinitionsLibrary, LibraryFunctionsJoinTheHint) {
    QString hint = QStringLiteral("jQuery");
    ASSERT_TRUE(GetJsMemberHint(*Defs, QStringLiteral("jQuery"), QStringLiteral("each"), hint));
    EXPECT_EQ(hint, QStringLiteral("each(obj, callback)\r\n[jQ 1.0] - Iterates Returns: Object"));
    // Both sources: the file's member first.
    hint = QStringLiteral("jQuery");
    ASSERT_TRUE(GetJsMemberHint(*Defs, QStringLiteral("Math"), QStringLiteral("max"), hint));
    EXPECT_EQ(hint, QStringLiteral("max(a, b)\r\n[Math] The larger. Returns: Number\r\n"
                                   "max(x)\r\n[jQ ] - Returns: Number"));
    // Another object's library members are not its.
    hint = QStringLiteral("Other");
    EXPECT_FALSE(GetJsMemberHint(*Defs, QStringLiteral("Other"), QStringLiteral("each"), hint));

    TPArrJsItems items;
    AddLibraryJsItems(QStringLiteral("jQuery"), items);
    QStringList names;
    for (const PTJsItem& item : items)
        names << item->Name;
    EXPECT_EQ(names, QStringList({"each(obj, callback)", "max(x)"}));
}

// The shipped definitions: every interface the page elements map to, the base interfaces, the
// global objects completion starts from, and chains of parents that end at a section.
TEST(JsDefinitionsData, ShippedFileCoversThePageModel) {
    ASSERT_TRUE(QFile::exists(ShippedDefs)) << "data/javascr.ini (scripts/jsdefs)";
    TMemDataFile defs(ShippedDefs);
    const QStringList tags{"a",      "applet", "area",   "audio",    "base",     "body",
                           "br",     "button", "canvas", "caption",  "col",      "colgroup",
                           "data",   "form",   "frame",  "frameset", "iframe",   "img",
                           "label",  "link",   "meta",   "object",   "option",   "script",
                           "select", "table",  "td",     "tr",       "textarea", "video"};
    QStringList missing;
    for (const QString& tag : tags) {
        const QString iface = TagToDomInterface(tag, QString(), false);
        EXPECT_FALSE(iface.startsWith(QLatin1String("HTMLElement#"))) << tag.toStdString();
        if (!defs.SectionExists(iface))
            missing << iface;
    }
    for (const char* type : {"checkbox", "file", "hidden", "password", "radio", "reset", "submit",
                             "text", "image", "button"}) {
        const QString iface =
            TagToDomInterface(QStringLiteral("input"), QString::fromUtf8(type), false);
        if (!defs.SectionExists(iface))
            missing << iface;
    }
    for (const char* base : {"Node", "HTMLElement", "Element", "EventTarget", "CharacterData"})
        if (!defs.SectionExists(QString::fromUtf8(base)))
            missing << QString::fromUtf8(base);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();

    QStringList sections;
    defs.ReadSections(sections);
    QSet<QString> known;
    for (const QString& s : std::as_const(sections))
        known.insert(s.toCaseFolded());
    EXPECT_EQ(known.size(), sections.size()) << "sections differing only in case";

    // Every chain of parents ends, at sections all the way.
    QStringList lines;
    defs.ReadSectionValues(QStringLiteral("%inheritance"), lines);
    EXPECT_GT(lines.size(), 300);
    for (const QString& line : std::as_const(lines)) {
        QString type = line.left(line.indexOf(u'='));
        QSet<QString> seen;
        while (!type.isEmpty()) {
            ASSERT_FALSE(seen.contains(type.toCaseFolded())) << "cycle at " << line.toStdString();
            seen.insert(type.toCaseFolded());
            EXPECT_TRUE(known.contains(type.toCaseFolded())) << type.toStdString();
            type = defs.ReadString(QStringLiteral("%inheritance"), type);
        }
    }

    // Member lines: seven fields, a known kind.
    for (const char* section : {"Document", "HTMLInputElement", "Window", "String", "Array"}) {
        defs.ReadSectionValues(QString::fromUtf8(section), lines);
        ASSERT_GT(lines.size(), 5) << section;
        for (const QString& line : std::as_const(lines)) {
            if (line.startsWith(u'%'))
                continue;
            const QStringList fields = line.mid(line.indexOf(u'=') + 1).split(u';');
            EXPECT_EQ(fields.size(), 7) << line.toStdString();
            EXPECT_TRUE(QStringList({"0", "1", "2", "3"}).contains(fields[0]))
                << line.toStdString();
        }
    }

    // What the Language Browser reads: each object section says how scripts reach its members
    // (by the object's name, or through instances), the objects of "JavaScript Common" and
    // the flat sections are sections.
    for (const QString& s : std::as_const(sections)) {
        if (s.startsWith(u'%'))
            continue;
        const int type = defs.ReadInteger(s, QStringLiteral("%type"), -1);
        EXPECT_TRUE(type == 0 || type == 1) << s.toStdString();
    }
    for (const auto& [name, type] : {std::pair{"document", 0},
                                     {"window", 0},
                                     {"Math", 0},
                                     {"localStorage", 0},
                                     {"HTMLInputElement", 1},
                                     {"Event", 1},
                                     {"Array", 1},
                                     {"Image", 1}})
        EXPECT_EQ(defs.ReadInteger(QString::fromUtf8(name), QStringLiteral("%type"), -1), type)
            << name;
    for (const char* list : {"%objects_common", "%SimpleSections"}) {
        defs.ReadSectionValues(QString::fromUtf8(list), lines);
        EXPECT_FALSE(lines.isEmpty()) << list;
        for (const QString& name : std::as_const(lines))
            EXPECT_TRUE(known.contains(name.toCaseFolded())) << list << " " << name.toStdString();
    }

    // The names completion starts from, and the hints of common calls.
    defs.ReadSectionValues(QStringLiteral("%objects"), lines);
    for (const char* name : {"window", "document", "Math", "JSON", "Array", "String", "Date",
                             "localStorage", "console", "parseInt", "HTMLInputElement"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(name))) << name;
    ResetJsHintCache();
    const struct {
        const char* Type;
        const char* Member;
        const char* Start;
    } hints[] = {
        {"document", "getElementById", "getElementById(elementId: string)\r\n[Document] "},
        {"HTMLInputElement", "focus", "focus(options?: FocusOptions)\r\n[HTMLInputElement] "},
        {"localStorage", "getItem", "getItem(key: string)\r\n[localStorage] "},
        {"Math", "max", "max(...values: number[])\r\n[Math] "},
        {"", "parseInt", "parseInt(string: string, radix?: number)\r\n[Window] "},
    };
    for (const auto& h : hints) {
        QString hint;
        EXPECT_TRUE(
            GetJsMemberHint(defs, QString::fromUtf8(h.Type), QString::fromUtf8(h.Member), hint))
            << h.Member;
        EXPECT_TRUE(hint.startsWith(QString::fromUtf8(h.Start))) << hint.toStdString();
    }
    THintLookupRecord record;
    ASSERT_TRUE(
        FindJsHintRecord(defs, QStringLiteral("Document"), QStringLiteral("title"), record));
    EXPECT_EQ(record.RetType, QStringLiteral("String"));
    ResetJsHintCache();
}

} // namespace
