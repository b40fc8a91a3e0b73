// The HTML item list against a real HTML parser: on a handful of Debian's documentation pages
// and on our own page of forms (fixtures/html_oracle.html), the images, links, style sheet links,
// script sources, ids, classes, forms and named fields that ParseHtmlItems lists must be those
// that parse5 (npm, pinned in oracle/) finds, with the same text at the same place, and nothing
// more.
//
// What parse5 reports is turned into items by the item list's own rules, so that the comparison
// is exact. Where those rules differ from what a browser makes of the page, one row each, and
// each row must apply somewhere on the files compared:
//
//   row        the item list                          a browser                  why
//   suffix     an attribute whose name ends in "id"   only "id" and "class"      the list reads
//              or "class" (data-id, subclass) gives   are ids and classes        names by their
//              an id or a class item                                             end
//   unquoted   an unquoted id, class, form name,      the value counts           the list reads
//              field name or input type gives                                    quoted values
//              nothing (the form is "Form" and its                               only
//              number, the input a plain input)
//
// Rules applied to parse5's side as well, which the files need not show: values of src, href,
// background and rel are trimmed; a link is a style sheet only when its rel is "stylesheet" as
// a whole ("alternate stylesheet" is not).
//
// Differences known that these files do not show, left out of the rules so that the comparison
// would catch them if a page changed: a duplicated attribute gives two items (the parser keeps
// the first); tags inside <style>, <textarea> and <title> are read; a src or href must follow a
// blank ("<a x='1'href=y>" gives nothing); in a script holding "<!-- <script>", the next
// "</script>" ends the script for the list, not for a browser.
#include "language/htmlitems.h"
#include "language/tests/markuppages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "language/tests/nodeoracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <tuple>

namespace {

struct TRowCounts {
    int Suffix = 0;
    int Unquoted = 0;
};

const char* TypeName(THtmlItemType Type) {
    static const char* const names[] = {"image",  "link",   "style",  "script", "id",       "class",
                                        "form",   "input",  "select", "text",   "radio",    "check",
                                        "hidden", "button", "fimage", "tag",    "attribute"};
    return Type <= htAttribute ? names[Type] : "?";
}

std::string Describe(const THtmlItem& Item) {
    std::string s = std::string(TypeName(Item.ItemType)) + " \"" + Item.Text.toStdString() +
                    "\" at " + std::to_string(Item.Start);
    if (!Item.Form.isEmpty())
        s += " in " + Item.Form.toStdString();
    return s;
}

bool ItemLess(const THtmlItem& A, const THtmlItem& B) {
    return std::tie(A.Start, A.ItemType, A.Text, A.Form) <
           std::tie(B.Start, B.ItemType, B.Text, B.Form);
}

bool SameItem(const THtmlItem& A, const THtmlItem& B) {
    return A.Start == B.Start && A.ItemType == B.ItemType && A.Text == B.Text && A.Form == B.Form;
}

// Runs the parser over Files; per file its elements as htmlitems.mjs prints them.
QJsonObject ParserElements(const QStringList& Files, QString& Error) {
    const QByteArray out = RunNodeOracle("htmlitems.mjs", "parse5", Files, Error);
    if (!Error.isEmpty())
        return {};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &parseError);
    if (!doc.isObject())
        Error = QStringLiteral("htmlitems.mjs printed no JSON object: ") + parseError.errorString();
    return doc.object();
}

QJsonObject FindAttribute(const QJsonArray& Attrs, const QString& Name) {
    for (const QJsonValue& a : Attrs)
        if (a.toObject().value(QLatin1String("name")).toString() == Name)
            return a.toObject();
    return {};
}

// The items the list's rules make of the parser's elements, counting where the rows apply.
THtmlItems ExpectedItems(const QJsonArray& Elements, TRowCounts& Rows) {
    THtmlItems items;
    std::map<int, QString> formLabels; // by the offset of the form's "<"
    int forms = 0;
    const auto add = [&](THtmlItemType Type, const QString& Text, int Start,
                         const QString& Form = QString()) {
        items.push_back(THtmlItem{Text, Start, Form, Type});
    };
    for (const QJsonValue& value : Elements) {
        const QJsonObject e = value.toObject();
        const QString tag = e.value(QLatin1String("tag")).toString();
        const QString written = e.value(QLatin1String("written")).toString();
        const int start = e.value(QLatin1String("start")).toInt();
        const int form = e.value(QLatin1String("form")).toInt();
        const QJsonArray attrs = e.value(QLatin1String("attrs")).toArray();
        const auto quotedValue = [&](const QString& Name, QString& Out) {
            const QJsonObject a = FindAttribute(attrs, Name);
            if (a.isEmpty() || !a.value(QLatin1String("hasValue")).toBool())
                return false;
            if (!a.value(QLatin1String("quoted")).toBool()) {
                ++Rows.Unquoted;
                return false;
            }
            Out = a.value(QLatin1String("value")).toString();
            return true;
        };

        for (const QJsonValue& av : attrs) {
            const QJsonObject a = av.toObject();
            const QString name = a.value(QLatin1String("name")).toString();
            const QString text = a.value(QLatin1String("value")).toString();
            const int valueStart = a.value(QLatin1String("valueStart")).toInt() + 1;
            if (!a.value(QLatin1String("hasValue")).toBool())
                continue;
            const bool isId = name.endsWith(QLatin1String("id"));
            if (isId || name.endsWith(QLatin1String("class"))) {
                if (name != QLatin1String("id") && name != QLatin1String("class"))
                    ++Rows.Suffix;
                if (!a.value(QLatin1String("quoted")).toBool()) {
                    ++Rows.Unquoted;
                    continue;
                }
                add(isId ? hltId : hltClass,
                    text + QLatin1String(" (") + written + QLatin1String(")"), valueStart);
                continue;
            }
            const QString trimmed = text.trimmed();
            const auto among = [&](std::initializer_list<const char*> Tags) {
                for (const char* t : Tags)
                    if (tag == QLatin1String(t))
                        return true;
                return false;
            };
            if (name == QLatin1String("src") && among({"img", "table", "body"}))
                add(hltImage, trimmed, valueStart);
            else if (name == QLatin1String("src") && tag == QLatin1String("script"))
                add(htlScript, trimmed, valueStart);
            else if (name == QLatin1String("background") && among({"table", "body", "td"}))
                add(hltImage, trimmed, valueStart);
            else if (name == QLatin1String("href") && among({"a", "area"}))
                add(hltHyperlink, trimmed, valueStart);
            else if (name == QLatin1String("href") && tag == QLatin1String("link")) {
                const QJsonObject rel = FindAttribute(attrs, QStringLiteral("rel"));
                if (rel.value(QLatin1String("value"))
                        .toString()
                        .trimmed()
                        .compare(QLatin1String("stylesheet"), Qt::CaseInsensitive) == 0)
                    add(hltStyle, trimmed, valueStart);
            }
        }

        if (tag == QLatin1String("form")) {
            ++forms;
            QString name;
            if (!quotedValue(QStringLiteral("name"), name) || name.isEmpty())
                name = QStringLiteral("Form") + QString::number(forms);
            formLabels[start] = name;
            add(hltForm, name, start + 2);
        } else if (form >= 0 && (tag == QLatin1String("input") || tag == QLatin1String("select") ||
                                 tag == QLatin1String("textarea"))) {
            QString name;
            QString type;
            if (!quotedValue(QStringLiteral("name"), name))
                continue;
            quotedValue(QStringLiteral("type"), type);
            type = type.toLower();
            THtmlItemType kind = hltFormInput;
            if (tag == QLatin1String("select"))
                kind = hltFormSelect;
            else if (tag == QLatin1String("textarea"))
                kind = hltFormText;
            else if (type == QLatin1String("radio"))
                kind = hltFormRadio;
            else if (type == QLatin1String("checkbox"))
                kind = hltFormCheck;
            else if (type == QLatin1String("hidden"))
                kind = hltFormHidden;
            else if (type == QLatin1String("button") || type == QLatin1String("submit") ||
                     type == QLatin1String("reset"))
                kind = hltFormButton;
            else if (type == QLatin1String("image"))
                kind = hltFormImage;
            add(kind, name, start + 2, formLabels[form]);
        }
    }
    return items;
}

// Where a 1-based position of Text is, as "line:column" and a piece of the text there.
std::string Place(const QString& Text, int Pos) {
    const int offset = std::max(Pos - 1, 0);
    const int line = int(Text.left(offset).count(u'\n')) + 1;
    QString piece = Text.mid(std::max(offset - 20, 0), 60);
    piece.replace(u'\n', QStringLiteral("\\n"));
    return std::to_string(line) + " \"" + piece.toStdString() + "\"";
}

} // namespace

TEST(HtmlItemsOracle, ItemsAgreeWithParse5) {
    SKIP_WITHOUT_NODE_PACKAGE("parse5");
    const QString missing = MissingMarkupPackages(false);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    NoteMissingMarkupFiles();
    // Our own page shows every row and every kind of item, whatever the installed pages hold.
    QStringList files = MarkupTestPages() << QStringLiteral(CORVEL_TEST_DATA "/html_oracle.html");
    QString error;
    const QJsonObject theirs = ParserElements(files, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    TRowCounts rows;
    std::map<int, int> perType;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString text = ReadMarkupFile(file);
        ASSERT_FALSE(text.isEmpty());
        ASSERT_TRUE(theirs.contains(file)) << "htmlitems.mjs printed nothing for the file";
        THtmlItems expected = ExpectedItems(theirs.value(file).toArray(), rows);
        THtmlItems actual;
        ParseHtmlItems(text, false, actual);
        std::sort(expected.begin(), expected.end(), ItemLess);
        std::sort(actual.begin(), actual.end(), ItemLess);

        int reported = 0;
        size_t i = 0;
        size_t j = 0;
        while (i < expected.size() || j < actual.size()) {
            if (i < expected.size() && j < actual.size() && SameItem(expected[i], actual[j])) {
                ++perType[actual[j].ItemType];
                ++i;
                ++j;
            } else if (j >= actual.size() ||
                       (i < expected.size() && ItemLess(expected[i], actual[j]))) {
                if (reported++ < 10)
                    ADD_FAILURE() << "parse5 gives " << Describe(expected[i])
                                  << ", the item list does not, at line "
                                  << Place(text, expected[i].Start);
                ++i;
            } else {
                if (reported++ < 10)
                    ADD_FAILURE() << "the item list gives " << Describe(actual[j])
                                  << ", parse5 does not, at line " << Place(text, actual[j].Start);
                ++j;
            }
        }
        EXPECT_EQ(reported, 0) << "items that differ in the file (the first 10 listed)";
    }
    EXPECT_GT(rows.Suffix, 0) << "the row \"suffix\" no longer applies anywhere";
    EXPECT_GT(rows.Unquoted, 0) << "the row \"unquoted\" no longer applies anywhere";
    // Every kind of item but tags is compared somewhere.
    for (int type = hltImage; type <= hltFormImage; ++type)
        EXPECT_GT(perType[type], 0) << "no " << TypeName(THtmlItemType(type)) << " item compared";
    std::cout << "[ oracle   ] items agreeing with parse5 on " << files.size() << " files:";
    for (const auto& [type, count] : perType)
        std::cout << " " << TypeName(THtmlItemType(type)) << " " << count;
    std::cout << "; row suffix: " << rows.Suffix << ", row unquoted: " << rows.Unquoted << "\n";
}
