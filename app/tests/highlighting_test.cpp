// What a person sees of the highlighting in the assembled window: the rule files the program
// ships colour what a page, a script or a style sheet holds.
#include "app/tests/programfixture.h"
#include "documents/childform.h"
#include "editor/model/easyeditsource.h"
#include "editor/model/easyparser.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct THighlightCase {
    const char* Name; // the file's name decides its highlighter
    const char* Text;
    int Line;          // 0-based
    const char* Piece; // a piece of that line (its first occurrence)
    const char* Token; // what every character of the piece gets
};

// Text after a template literal, an HTML template in a script element, declarations after a
// nested rule, a selector list over lines and a number with separators: each once coloured as
// something else.
const THighlightCase kCases[] = {
    {"template.html", "<script type=\"text/html\">\n  <p>`a b</p>\n</script>\n<i>q</i>\n", 1,
     "`a b", "tnone"},
    {"template.html", "<script type=\"text/html\">\n  <p>`a b</p>\n</script>\n<i>q</i>\n", 2,
     "</script>", "thtmlscript"},
    {"half.js", "#!/usr/bin/env node\nx = `a${b}` / 2; // half\n", 0, "#!/usr/bin/env node",
     "tjscomment"},
    {"half.js", "#!/usr/bin/env node\nx = `a${b}` / 2; // half\n", 1, "// half", "tjscomment"},
    {"nested.css", ".a {\n  .b { top: 0 }\n  color: red;\n}\n", 2, "color", "tcssresword"},
    {"list.scss", ".a,\n.b\n{\n  color: red;\n}\n", 1, ".b", "tcssselector"},
    {"number.php", "<?php $n = 1_23.4_5e1_2;\n", 0, "1_23.4_5e1_2", "tphpfloat"},
    {"long.php", "<?php $n = 0.00026458333333; $m = 1;\n", 0, "0.00026458333333", "tphpfloat"},
    {"long.php", "<?php $n = 0.00026458333333; $m = 1;\n", 0, "$m", "tphpvar"},
    {"attribute.php", "<?php\n#[AllowDynamicProperties]\nclass A {}\n", 1, "AllowDynamicProperties",
     "tphpident"},
    {"lines.css", ".a {\n  .b\n  > .c { top: 0 }\n  color: red;\n}\n", 1, ".b", "tcssselector"},
    {"lines.css", ".a {\n  .b\n  > .c { top: 0 }\n  color: red;\n}\n", 3, "color", "tcssresword"},
    {"single.rb", "class <<Foo\n  def x; end\nend\n", 1, "def", "trbresword"},
    // Languages without a document type of their own are coloured as the file's name asks.
    {"doc.rb", "x = <<~eos\n  text\neos\nputs 1\n", 3, "1", "trbinteger"},
    {"sep.pl", "local $\" = '-';\nprint 1;\n", 1, "print", "tplresword"},
    {"app.py", "def f():\n    return 1\n", 1, "return", "tpyresword"},
};

} // namespace

TEST(Highlighting, ShippedRuleFilesColourWhatAFileHolds) {
    for (const THighlightCase& c : kCases) {
        SCOPED_TRACE(std::string(c.Name) + ": " + c.Piece);
        const QString name = TestHome() + u'/' + QString::fromLatin1(c.Name);
        {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.Text);
        }
        TChildForm* form = OpenTestFile(name);
        ASSERT_NE(form, nullptr);
        TEasyEditSource* source = form->EditSource();
        ASSERT_NE(source, nullptr);
        ASSERT_NE(source->Parser(), nullptr);
        const int token = source->Parser()->GetStyleByName(QString::fromLatin1(c.Token));
        ASSERT_GE(token, 0);
        const QString line = source->Strings().GetStr(c.Line);
        const int at = int(line.indexOf(QString::fromUtf8(c.Piece)));
        ASSERT_GE(at, 0) << line.toStdString();
        for (int k = at; k < at + int(qstrlen(c.Piece)); ++k)
            EXPECT_EQ(source->Strings().GetData(c.Line, k + 1), token) << "character " << k;
        CloseAllTestDocuments();
    }
}
