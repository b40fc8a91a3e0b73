// The HTML item list: its edge cases as a table (each item written "kind:text", "kind:text@form"
// for fields, and checked to start where its text stands), a PHP template against its reviewed
// dump (fixtures/html_template.php and .expected; CORVEL_REGENERATE=1 rewrites the dump), CR LF
// against LF on every fixture and test page, and hostile text in linear time.
#include "language/htmlitems.h"
#include "language/tests/markuppages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString KindName(THtmlItemType Type) {
    static const char* const names[] = {"image",  "link",   "style",  "script", "id",       "class",
                                        "form",   "input",  "select", "text",   "radio",    "check",
                                        "hidden", "button", "fimage", "tag",    "attribute"};
    return QString::fromLatin1(Type <= htAttribute ? names[Type] : "?");
}

QStringList Written(const THtmlItems& Items) {
    QStringList out;
    for (const THtmlItem& item : Items)
        out << KindName(item.ItemType) + u':' + item.Text +
                   (item.Form.isEmpty() ? QString() : u'@' + item.Form);
    return out;
}

// Where each item must start: a value's first character, the name after a form's or a field's
// "<", a tag's "<". Empty when every item does.
QString MisplacedItems(const QString& Text, const THtmlItems& Items) {
    QString wrong;
    for (const THtmlItem& item : Items) {
        const QStringView at = QStringView(Text).mid(std::max(item.Start - 1, 0));
        bool ok = item.Start >= 1;
        switch (item.ItemType) {
        case hltId:
        case hltClass: {
            const qsizetype tagName = item.Text.lastIndexOf(QLatin1String(" ("));
            ok = ok && at.startsWith(tagName < 0 ? item.Text : item.Text.left(tagName));
            break;
        }
        case hltForm:
            ok = ok && at.startsWith(QLatin1String("form"), Qt::CaseInsensitive);
            break;
        case hltFormSelect:
            ok = ok && at.startsWith(QLatin1String("select"), Qt::CaseInsensitive);
            break;
        case hltFormText:
            ok = ok && at.startsWith(QLatin1String("textarea"), Qt::CaseInsensitive);
            break;
        case hltFormInput:
        case hltFormRadio:
        case hltFormCheck:
        case hltFormHidden:
        case hltFormButton:
        case hltFormImage:
            ok = ok && at.startsWith(QLatin1String("input"), Qt::CaseInsensitive);
            break;
        case htTag:
            ok = ok && at.startsWith(u'<');
            break;
        default:
            ok = ok && at.startsWith(item.Text);
        }
        if (!ok)
            wrong += KindName(item.ItemType) + u':' + item.Text + u'@' +
                     QString::number(item.Start) + u' ';
    }
    return wrong;
}

struct TItemsCase {
    const char* Text;
    QStringList Items;
    bool WithTags = false;
};

void CheckCases(const std::vector<TItemsCase>& Cases) {
    for (const TItemsCase& c : Cases) {
        const QString text = QString::fromUtf8(c.Text);
        THtmlItems items;
        ParseHtmlItems(text, c.WithTags, items);
        EXPECT_EQ(Written(items), c.Items) << c.Text;
        EXPECT_EQ(MisplacedItems(text, items), QString()) << c.Text;
    }
}

} // namespace

TEST(HtmlItems, SourcesLinksAndStyleSheets) {
    CheckCases({
        {"<img src='a.png'><a href='b.html'>x</a>", {"image:a.png", "link:b.html"}},
        {"<link href='s.css' rel='stylesheet'>", {"style:s.css"}},
        {"<link rel='stylesheet' href='s.css'>", {"style:s.css"}},
        {"<LINK REL=StyleSheet HREF=s.css>", {"style:s.css"}},
        {"<link rel='icon' href='i.png'>", {}},
        {"<link href='s.css'><link rel='stylesheet'>", {}},
        {"<script src=\"x.js\"></script><body background=\"bg.png\">",
         {"script:x.js", "image:bg.png"}},
        {"<table background='t.png' src='s.png'><tr><td background=c.png>",
         {"image:t.png", "image:s.png", "image:c.png"}},
        {"<area href='m.html'><a name='x' href = \"y.html\" >", {"link:m.html", "link:y.html"}},
        // Only after a blank, and only in the tags that have them.
        {"<a title='x'href='no.html'><iframe src='no.html'><div href='no'>", {}},
        {"<img src=''>", {"image:"}},
        // A link after a letter or a bracket is a link all the same.
        {"see(<a href='p.html'>x</a>) and list<a href='s.html'>s</a>",
         {"link:p.html", "link:s.html"}},
    });
}

TEST(HtmlItems, IdsAndClasses) {
    CheckCases({
        {"<div id='main' class='a b'>", {"id:main (div)", "class:a b (div)"}},
        {"<div id='main' class='a b'>", {"tag:div", "id:main", "class:a b"}, true},
        {"<p ID=\"x\" Class = 'y'>", {"id:x (p)", "class:y (p)"}},
        // Any name ending in "id" or "class" counts; unquoted values do not.
        {"<li data-id='7' data-subclass='s' id=bare class=bare>", {"id:7 (li)", "class:s (li)"}},
        {"<p>id='text' class='text'</p>", {}},
        {"<br/><hr id='h'/>", {"id:h (hr)"}},
        // A form's own id and class, as any other tag's.
        {"<form id='f' class='c'></form>", {"id:f (form)", "class:c (form)", "form:Form1"}},
    });
}

TEST(HtmlItems, FormsAndFields) {
    CheckCases({
        {"<form><input type='radio' name='r'></form><form name='f'><select name='s'></select>"
         "</form>",
         {"form:Form1", "radio:r@Form1", "form:f", "select:s@f"}},
        {"<form><input type='text' name='q'></form>", {"form:Form1", "input:q@Form1"}},
        {"<form name=\"f\"><input type=\"CHECKBOX\" name=\"c\"><input type=\"hidden\" name=\"h\">"
         "<input type=\"image\" name=\"i\"><input type=\"reset\" name=\"r\"><input "
         "type=\"button\" name=\"b\"><input type=\"submit\" name=\"s\"><input name=\"n\">"
         "<textarea name=\"t\"></textarea>",
         {"form:f", "check:c@f", "hidden:h@f", "fimage:i@f", "button:r@f", "button:b@f",
          "button:s@f", "input:n@f", "text:t@f"}},
        {"<form><input name='a'/><input name='b' /></form>",
         {"form:Form1", "input:a@Form1", "input:b@Form1"}},
        // No form, no quoted name, no field; an unquoted type is no type.
        {"<input type='text' name='q'><form><input type='text' name=q><input type=radio "
         "name='r'></form><input name='after'>",
         {"form:Form1", "input:r@Form1"}},
        {"<form name=bare></form><form name=''></form>", {"form:Form1", "form:Form2"}},
    });
}

TEST(HtmlItems, ScriptsCommentsAndCodeIslands) {
    CheckCases({
        {"<script>if (a < b) x = '<img src=z>';</script>", {}},
        {"<script type='text/template'><div id='t'></div></script><p id='after'>",
         {"id:after (p)"}},
        // Script contents end at the first "</script>", as a browser ends them: strings,
        // comments and template literals of the script do not hide it.
        {"<script>var t = `it's ${x}`;</script><img src='a.png'>", {"image:a.png"}},
        {"<script>var s = \"</script><img src='b.png'>\";", {"image:b.png"}},
        {"<script>// it's </SCRIPT ><img src='c.png'>", {"image:c.png"}},
        {"<script>var s = '</scripts>';</script><img src='d.png'>", {"image:d.png"}},
        {"<script><?php echo '</script>'; ?></script><img src='e.png'>", {"image:e.png"}},
        {"<!-- <img src='no.png'> --><img src='yes.png'>", {"image:yes.png"}},
        {"<!DOCTYPE html><p id='x'>", {"id:x (p)"}},
        // After an island, a comment or a declaration the scan goes on as before it.
        {"<!-- c -->Don't <img src='a.png'>", {"image:a.png"}},
        {"<?php echo 1; ?> it's <img src='a.png'>", {"image:a.png"}},
        {"<a <?php echo $attrs; ?> href='x.php'>", {"link:x.php"}},
        {"<img src=\"<?php echo $u; ?>\" id=\"<?= '\"' ?>\">",
         {"image:<?php echo $u; ?>", "id:<?= '\"' ?> (img)"}},
        {"<option<?php selected(); ?> value='v'>", {"tag:option"}, true},
        // A line comment in an island ends at any line break and where the island closes.
        {"<?php // it's\n?><img src='a.png'>", {"image:a.png"}},
        {"<?php // it's\r?><img src='a.png'>", {"image:a.png"}},
        {"<?php // note ?><img src='a.png'>", {"image:a.png"}},
        // A "<" that starts no tag is text.
        {"<p>1 < 2, don't</p><img src='a.png'>", {"image:a.png"}},
        // An unterminated value ends at an empty line.
        {"<div title=\"open\n\n<img src='a.png'>", {"image:a.png"}},
        {"<div title=\"open\r\n\r\n<img src='a.png'>", {"image:a.png"}},
    });
}

TEST(HtmlItems, TagsAreListedOnRequestOutsideNoscript) {
    CheckCases({
        {"<P Class='x'><noscript><img src='a.png'></noscript><br/></p>",
         {"tag:p", "class:x", "tag:noscript", "image:a.png", "tag:br/"},
         true},
        {"<p>< p><1><!x></p>", {"tag:p"}, true},
    });
}

TEST(HtmlItems, EmptyAndUnterminatedTextsEnd) {
    CheckCases({
        {"", {}},
        {"<", {}},
        {"<img src='a.png'><div id='open", {"image:a.png"}},
        {"<img src='a.png'><?php echo '", {"image:a.png"}},
        {"<img src='a.png'><!-- open", {"image:a.png"}},
        {"<img src='a.png'><script>var a;", {"image:a.png"}},
        {"<img src='a.png", {"image:a.png"}},
    });
}

TEST(HtmlItems, SkipTemplatesDropsTemplateDelimiters) {
    const QString text = QStringLiteral(
        "<img src='{{ url }}'><img src='a.png' class='{% if x %}on{% endif %}' id='{# c #}'>"
        "<a href='b.html'>");
    THtmlItems items;
    ParseHtmlItemsSkipTemplates(text, items);
    EXPECT_EQ(Written(items), (QStringList{"image:a.png", "link:b.html"}));
    ParseHtmlItemsSkipTemplates(QString(), items);
    EXPECT_TRUE(items.empty());
}

namespace {

// Items as "line:column kind text [in form]", one a line.
QString Dump(const QString& Text, const THtmlItems& Items) {
    QString out;
    for (const THtmlItem& item : Items) {
        const int offset = item.Start - 1;
        const int line = int(Text.left(offset).count(u'\n')) + 1;
        const int column = offset - int(Text.lastIndexOf(u'\n', offset - 1));
        QString text = item.Text;
        text.replace(u'\n', QStringLiteral("\\n"));
        out +=
            QStringLiteral("%1:%2 %3 %4").arg(line).arg(column).arg(KindName(item.ItemType), text);
        if (!item.Form.isEmpty())
            out += QStringLiteral(" in ") + item.Form;
        out += u'\n';
    }
    return out;
}

} // namespace

TEST(HtmlItems, TemplateAgreesWithItsReviewedDump) {
    const QString source = QStringLiteral(CORVEL_TEST_DATA "/html_template.php");
    const QString expectedPath = QStringLiteral(CORVEL_TEST_DATA "/html_template.expected");
    const QString text = ReadMarkupFile(source);
    ASSERT_FALSE(text.isEmpty());
    THtmlItems items;
    ParseHtmlItems(text, false, items);
    const QString dump = Dump(text, items);
    if (qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1")) {
        QFile out(expectedPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(dump.toUtf8());
        GTEST_SKIP() << "regenerated " << expectedPath.toStdString();
    }
    const QString expected = ReadMarkupFile(expectedPath);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << expectedPath.toStdString()
                                     << " (run with CORVEL_REGENERATE=1 and review it)";
    EXPECT_EQ(dump.toStdString(), expected.toStdString());
    EXPECT_EQ(MisplacedItems(text, items), QString());
}

// A CR LF copy of every fixture and test page gives the same items, each at the place its
// text moved to, with and without tags.
TEST(HtmlItems, CrLfEqualsLfOnEveryFixture) {
    const QString missing = MissingMarkupPackages(true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    NoteMissingMarkupFiles();
    QStringList files = MarkupTestPages() + MarkupTestTemplates();
    files << QStringLiteral(CORVEL_TEST_DATA "/html_oracle.html")
          << QStringLiteral(CORVEL_TEST_DATA "/html_template.php");
    for (const QString& file : files) {
        QString lf = ReadMarkupFile(file);
        lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        ASSERT_FALSE(lf.isEmpty()) << file.toStdString();
        QString crlf = lf;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        // The CR LF position of each LF position.
        std::vector<int> moved(size_t(lf.size()) + 2);
        int shift = 0;
        for (int i = 0; i <= lf.size(); ++i) {
            moved[size_t(i) + 1] = i + 1 + shift;
            if (i < lf.size() && lf[i] == u'\n')
                ++shift;
        }
        for (const bool withTags : {false, true}) {
            THtmlItems fromLf;
            THtmlItems fromCrLf;
            ParseHtmlItems(lf, withTags, fromLf);
            ParseHtmlItems(crlf, withTags, fromCrLf);
            ASSERT_EQ(fromLf.size(), fromCrLf.size()) << file.toStdString();
            EXPECT_GT(fromLf.size(), 0u) << file.toStdString();
            for (size_t i = 0; i < fromLf.size(); ++i) {
                QString text = fromCrLf[i].Text;
                text.remove(u'\r');
                EXPECT_EQ(text, fromLf[i].Text) << file.toStdString();
                EXPECT_EQ(fromCrLf[i].Start, moved[size_t(fromLf[i].Start)])
                    << file.toStdString() << " " << fromLf[i].Text.toStdString();
                EXPECT_EQ(fromCrLf[i].ItemType, fromLf[i].ItemType) << file.toStdString();
                EXPECT_EQ(fromCrLf[i].Form, fromLf[i].Form) << file.toStdString();
            }
        }
    }
}

// Hostile text: long runs of what opens tags, values, islands, comments and scripts end in time
// linear in the text.
TEST(HtmlItems, HostileTextEndsInLinearTime) {
    const int n = 200000;
    const QString runs[] = {
        QStringLiteral("<"),          QStringLiteral("<a "),
        QStringLiteral("<a id=\""),   QStringLiteral("<form><input name='x' "),
        QStringLiteral("<?\""),       QStringLiteral("<!--"),
        QStringLiteral("<script>"),   QStringLiteral("<link href='a' "),
        QStringLiteral("<p title='"), QStringLiteral("<img src="),
        QStringLiteral("<?php //"),   QStringLiteral("<<<A\n"),
    };
    for (const QString& run : runs) {
        const QString text = run.repeated(n / int(run.size()));
        QElapsedTimer timer;
        timer.start();
        THtmlItems items;
        ParseHtmlItems(text, true, items);
        EXPECT_LT(timer.elapsed(), 2000) << run.toStdString();
    }
}
