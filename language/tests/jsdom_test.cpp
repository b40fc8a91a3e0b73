// The page's element tree for script completion: forms and their controls, the tag table, and
// the items offered for ids, names and forms.
#include "language/jsdom.h"

#include <gtest/gtest.h>

namespace {

// "tag name id type" per element, children in parentheses.
QString Shape(const TPDomElements& Elements) {
    QStringList out;
    for (const PTDomElement& e : Elements) {
        QString s = e->TagType;
        for (const QString* attr : {&e->AttrName, &e->AttrId, &e->AttrType})
            s += u' ' + (attr->isEmpty() ? QStringLiteral("-") : *attr);
        if (!e->Childs.empty())
            s += QStringLiteral(" (") + Shape(e->Childs) + u')';
        out << s;
    }
    return out.join(QStringLiteral(", "));
}

QString Items(const TPArrJsItems& Items) {
    QStringList out;
    for (const PTJsItem& item : Items)
        out << item->Name + item->Text;
    return out.join(QStringLiteral(" | "));
}

TEST(JsDom, ElementTree) {
    const struct {
        const char* Page;
        const char* Expected;
    } cases[] = {
        {"<form name=f><input name=a type=text><input name='b'></form><p id=x>",
         "form f - - (input a - text, input b - -), p - x -"},
        // A closing form tag without an opening one changes nothing; other closing tags and
        // attribute case do not matter.
        {"</form><DIV ID=\"d\" NAME=n></DIV><img name=i>", "DIV n d -, img i - -"},
        // A form inside a form starts over at the new one.
        {"<form id=o><input name=a><form id=i><input name=b></form><input name=c>",
         "form - o - (input a - -), form - i - (input b - -), input c - -"},
        // Islands, comments and declarations are no elements.
        {"<!DOCTYPE html><!-- <input name=x> --><?php echo '<input name=y>'; ?><br>", "br - - -"},
        // A script's or a style sheet's text is no markup.
        {"<script>var s = '<form name=x><input name=y>';</script><style>a<b{}</STYLE>"
         "<script src=a.js /><p id=p><SCRIPT type=module>if (a<b) {}</script ><i>",
         "script - - -, style - - -, script - - -, p - p -, SCRIPT - - module, i - - -"},
        {"<p id=a><script>x = '</scripts>';", "p - a -, script - - -"},
        // A tag left open at the end of the page ends the walk.
        {"<p id=a><input name='b", "p - a -"},
        {"<p id=a><input", "p - a -"},
        {"<p id=a><", "p - a -"},
        {"", ""},
    };
    for (const auto& c : cases) {
        TPDomElements elements;
        BuildDomElements(QString::fromUtf8(c.Page), elements);
        EXPECT_EQ(Shape(elements).toStdString(), c.Expected) << c.Page;
        DisposeDomElements(elements);
        EXPECT_TRUE(elements.empty());
    }
}

TEST(JsDom, TagTable) {
    const struct {
        const char* Tag;
        const char* Type;
        bool Reverse;
        const char* Expected;
    } cases[] = {
        {"input", "password", false, "HTMLInputElement"},
        // No exact entry and no plain input entry: the generic interface keeps the tag.
        {"input", "email", false, "HTMLElement#input"},
        // An input without a type is a text input, as a browser takes it.
        {"input", "", false, "HTMLInputElement"},
        {"button", "submit", false, "HTMLButtonElement"},
        {"input", "submit", false, "HTMLButtonElement"},
        // A tag is never matched by a longer key.
        {"b", "", false, "HTMLElement#b"},
        {"FORM", "", false, "HTMLFormElement"},
        {"td", "", false, "HTMLTableCellElement"},
        {"HTMLButtonElement", "", true, "button"},
        {"HTMLInputElement", "", true, "input"},
        {"HTMLTableColElement", "", true, "col"},
        // Only whole interfaces: a name that merely ends an entry is none.
        {"Element", "", true, ""},
        {"", "", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TagToDomInterface(QString::fromUtf8(c.Tag), QString::fromUtf8(c.Type), c.Reverse)
                      .toStdString(),
                  c.Expected)
            << c.Tag << " " << c.Type;
}

// A form f with the text input a and b without type, a second form with an id, loose
// elements.
const char* const Page = "<div id=top name=shared></div>"
                         "<form name=f><input name=a type=text><input name=b></form>"
                         "<form id=g><select name=shared></select><input id=noname></form>"
                         "<a name=anchor1 href=#></a><img name=pic><area name=spot>";

TEST(JsDom, FormControls) {
    TPDomElements elements;
    BuildDomElements(QString::fromUtf8(Page), elements);
    const struct {
        const char* Key;
        const char* Expected;
    } cases[] = {
        {"f", "a - [input text <- form f] | b - [input <- form f]"},
        {"forms[0]", "a - [input text <- form f] | b - [input <- form f]"},
        {"forms['g']", "shared - [select <- form g]"},
        {"forms[1]", "shared - [select <- form g]"},
        {"forms[2]", ""},
        {"forms[99999999999999999999]", ""},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        TPArrJsItems items;
        AddFormElementItems(QString::fromUtf8(c.Key), elements, QString(), items);
        EXPECT_EQ(Items(items).toStdString(), c.Expected) << c.Key;
        for (const PTJsItem& item : items)
            EXPECT_EQ(item->ItemType, jitDOMItem);
    }
}

TEST(JsDom, IdsNamesAndNamedTags) {
    TPDomElements elements;
    BuildDomElements(QString::fromUtf8(Page), elements);
    TPArrJsItems items;
    AddDomElementItems(elements, QStringLiteral("id"), QString(), true, QStringLiteral("p.html"),
                       items);
    EXPECT_EQ(Items(items).toStdString(), "g - [form] | noname - [input <- form g] | top - [div]");
    for (const PTJsItem& item : items) {
        EXPECT_EQ(item->ItemType, jitString);
        EXPECT_EQ(item->FilePath, QStringLiteral("p.html"));
    }
    DisposeJsItems(items);
    // Names, sorted; a form without id or name is captioned by its index.
    BuildDomElements(QStringLiteral("<form><input name=z></form><form><input name=y></form>"),
                     elements);
    AddDomElementItems(elements, QStringLiteral("name"), QString(), false, QString(), items);
    EXPECT_EQ(Items(items).toStdString(), "y - [input <- form 1] | z - [input <- form 0]");
    EXPECT_EQ(items[0]->ItemType, jitDOMItem);
    DisposeJsItems(items);

    BuildDomElements(QString::fromUtf8(Page), elements);
    AddNamedTagItems(QStringLiteral("img"), elements, false, QString(), items);
    AddNamedTagItems(QStringLiteral("a"), elements, true, QString(), items);
    EXPECT_EQ(Items(items).toStdString(),
              "pic% img name from source% | anchor1% a name from source%");
    EXPECT_EQ(items[0]->ItemType, jitParameter);
    EXPECT_EQ(items[1]->ItemType, jitString);
}

TEST(JsDom, ElementsByNameIdAndPosition) {
    TPDomElements elements;
    BuildDomElements(QString::fromUtf8(Page), elements);
    QString iface;
    // A form control wins over a loose element of the same name.
    ASSERT_TRUE(ElementTypeByName(QStringLiteral("shared"), elements, iface));
    EXPECT_EQ(iface, QStringLiteral("HTMLSelectElement"));
    ASSERT_TRUE(ElementTypeByName(QStringLiteral("a"), elements, iface));
    EXPECT_EQ(iface, QStringLiteral("HTMLInputElement"));
    EXPECT_TRUE(ElementTypeByName(QStringLiteral("pic"), elements, iface));
    EXPECT_EQ(iface, QStringLiteral("HTMLImageElement"));
    // The generic interface is no answer.
    EXPECT_FALSE(ElementTypeByName(QStringLiteral("spot2"), elements, iface));
    BuildDomElements(QStringLiteral("<form><em name=e></em></form><span name=s>"), elements);
    EXPECT_FALSE(ElementTypeByName(QStringLiteral("e"), elements, iface));
    EXPECT_FALSE(ElementTypeByName(QStringLiteral("s"), elements, iface));
    // A loose element is found only when no form control has the name.
    BuildDomElements(QStringLiteral("<img name=x><form><input name=x type=radio></form>"),
                     elements);
    ASSERT_TRUE(ElementTypeByName(QStringLiteral("x"), elements, iface));
    EXPECT_EQ(iface, QStringLiteral("HTMLInputElement"));

    BuildDomElements(QString::fromUtf8(Page), elements);
    const struct {
        const char* Key;
        bool ById;
        const char* Tag; // empty: none found
        const char* Interface;
    } cases[] = {
        {"getElementById('noname')", true, "input", "HTMLInputElement"},
        {"getElementById(\"top\")", true, "div", "HTMLElement#div"},
        {"getElementsByName('b')", false, "input", "HTMLInputElement"},
        {"getElementsByName('f')", false, "form", "HTMLFormElement"},
        {"getElementById('f')", true, "", ""},
        // Digits: a position among the elements given.
        {"forms[1]", false, "form", "HTMLFormElement"},
        {"x[0]", false, "div", "HTMLElement#div"},
        {"x[40]", false, "", ""},
        {"x('')", false, "", ""},
    };
    for (const auto& c : cases) {
        const TDomElement* found = nullptr;
        QString foundIface;
        EXPECT_EQ(FindDomElementType(QString::fromUtf8(c.Key), c.ById, elements, found, foundIface),
                  *c.Tag != 0)
            << c.Key;
        EXPECT_EQ(found ? found->TagType.toStdString() : std::string(), c.Tag) << c.Key;
        EXPECT_EQ(foundIface.toStdString(), c.Interface) << c.Key;
    }
}

} // namespace
