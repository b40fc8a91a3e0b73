// Small texts that show what a user sees in the shipped rule files: every character of a named
// piece of the text must get the expected token. Faults found by using the highlighter are kept
// here as the snippet that showed them. The second table puts a server-side island (PHP, ASP,
// ERB, Smarty, Twig) into every markup, style-sheet and script context of its scheme: the
// island's text gets island tokens, and the text after it is highlighted as it would be without
// the island.

#include "editor/model/easyparser.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Reads the rule file from the source tree at run time, so an edited .dat file takes effect
// without rebuilding the test. Unlike the function of the same name in schemes_test.cpp it leaves
// JsxLookaheadFunction at its default. The two do not clash, since each sits in an unnamed
// namespace.
std::unique_ptr<TEasyParser> LoadScheme(const QString& Name) {
    static std::map<QString, std::shared_ptr<QString>> texts;
    // The caller owns the parser and gets a newly compiled one on each call, so no test can change
    // the rules another test sees.
    auto p = std::make_unique<TEasyParser>();
    // CORVEL_SOURCE_DIR has to expand to a string literal, because it is joined to the next
    // literal at compile time. Name is the bare scheme name: "JSParser" leads to
    // data/parsers/JSParser.dat.
    QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/") + Name + QStringLiteral(".dat"));
    // EXPECT and not ASSERT, because a fatal googletest assertion needs a function that returns
    // void. After a failure here the test therefore runs on, and the token mismatches that follow
    // are only consequences of this first message.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    p->SetRulesText(QString::fromUtf8(f.readAll()));
    // Checked before any text is highlighted, so that a broken rule file is reported by its
    // compile error and not just by puzzling token names in every row of its scheme.
    EXPECT_TRUE(p->CompileError().isEmpty()) << p->CompileError().toStdString();
    return p;
}

// The token name of every character of Text ("\n" separates lines and gets an empty name), and
// the state at the end.
struct TTokens {
    // Indexed like the text itself: Names[k] belongs to the UTF-16 unit at position k, line breaks
    // included. Both tests below rely on this to look up a character by its offset in the text.
    QStringList Names;
    // Only the island test reads this. It compares State and SaveStack, which can differ even
    // where all the token names agree.
    TEasyParserLineState End;
};

// Highlights Text as a whole document from its first line and spreads the runs out to one name per
// character. "a\nb" gives three names, the middle one empty. The line state is local and starts
// afresh on each call, so one parser can serve several texts in turn.
TTokens TokensOf(const TEasyParser& P, const QString& Text) {
    TTokens out;
    // Every text starts in the scheme's initial state. That is why PHP rows have to open with
    // "<?php" before their code, while JSParser rows can begin with script at once.
    TEasyParserLineState st = P.InitialLineState();
    // Only "\n" separates lines here; a "\r" would stay in its line as an ordinary character. A
    // text that ends in "\n" gives an empty last line, so "a\n" becomes two lines and still yields
    // two names.
    const QStringList lines = Text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // A new vector for each line, so that runs of an earlier line cannot be counted twice.
        std::vector<TEasyTokenRun> runs;
        // The call moves st on to the end of the line, so the lines must be fed in order. In "z =
        // `a\nb` / 5;" the second line begins inside the template literal, and only the state
        // carried over from the first line can tell the parser so.
        P.HighlightLine(lines[i], st, &runs);
        // Runs hold a length but no position here, so they are taken to follow each other without
        // gaps from the start of the line. A run of Length 3 adds its name three times. An index
        // outside Tokens() would add an empty name, which matches no expected token.
        for (const TEasyTokenRun& r : runs)
            for (int k = 0; k < r.Length; ++k)
                out.Names << P.Tokens().value(r.Token);
        // The separator gets its empty name only between lines, not after the last one. Without
        // this entry every name after the first line break would sit one place too early, two
        // places after the second, and so on.
        if (i + 1 < lines.size())
            out.Names << QString();
    }
    // Taken after the last line, so constructs that end with a line, such as a line comment, have
    // already been left by then if the scheme ends them there.
    out.End = st;
    return out;
}

// One row of kSnippets. The pointers refer to string literals, so copying a row into a test
// parameter is cheap and leaves nothing to free.
struct TSnippet {
    // File name of the rule file without directory and extension, as LoadScheme expects it.
    const char* Scheme;
    const char* Text;  // UTF-8
    const char* Piece; // a piece of Text (its first occurrence)
    // Compared as a whole and with regard to case: "tXMLcomment" is not "txmlcomment".
    const char* Token; // what every character of Piece must get
    // Takes no part in the check. PrintTo shows it when the row fails, and several rows may share
    // one text.
    const char* Why;
};

// Rows often come in groups over the same Text: one asks for the token of the disputed piece,
// another for a piece further on, to show that the parser found its way out again. For "<?php $h =
// <<<EOT\nEOTé\nEOT;\n$x" the first row wants "EOTé" to be string text and the second wants "$x"
// to be a variable. A Piece must stay within one line, as a line break has an empty name, and
// blanks inside it need the expected token too.
const TSnippet kSnippets[] = {
    // PHP: after "->", "?->" and "::"
    {"PHPParser", "<?php self::$x;", "$x", "tphpvar", "static property"},
    {"PHPParser", "<?php $this->$name;", "$name", "tphpvar", "variable property"},
    {"PHPParser", "<?php $o?->$f;", "$f", "tphpvar", "nullsafe variable property"},
    {"PHPParser", "<?php $a->class;", "class", "tphpident", "a property named class"},
    {"PHPParser", "<?php Foo::class;", "class", "tphpresword", "the class constant"},
    {"PHPParser", "<?php $a-> // note\nfoo();", "// note", "tphpcomment", "comment after ->"},
    {"PHPParser", "<?php $a->#note\nfoo();", "#note", "tphpcomment", "# comment after ->"},
    {"PHPParser", "<?php Foo:: /* c */ BAR;", "/* c */", "tphpcomment", "comment after ::"},
    // PHP: names above ASCII
    {"PHPParser", "<?php $café = 1;", "$café", "tphpvar", "Latin-1 variable"},
    {"PHPParser", "<?php $日本 = 2;", "$日本", "tphpvar", "CJK variable"},
    {"PHPParser", "<?php classé();", "classé", "tphpident", "keyword-prefixed name"},
    {"PHPParser", "<?php función(Ärger::$ÿ);", "función", "tphpident", "function name"},
    {"PHPParser", "<?php función(Ärger::$ÿ);", "$ÿ", "tphpvar", "static property"},
    {"PHPParser", "<?php echo \"$café and {$日本}\";", "$café", "tphpstringvar", "in a string"},
    // PHP: heredoc labels, strings, halt
    {"PHPParser", "<?php $h = <<<EOT\nEOTé\nEOT;\n$x", "EOTé", "tphpstring", "not the label"},
    {"PHPParser", "<?php $h = <<<EOT\nEOTé\nEOT;\n$x", "$x", "tphpvar", "closed by EOT;"},
    {"PHPParser", "<?php $h = <<<ÉTÉ\nx\nÉTÉ;\n$x", "$x", "tphpvar", "non-ASCII label"},
    {"PHPParser", "<?php \"{$a['}']} x\";", "{$a['}']}", "tphpstringvar", "brace in a key"},
    {"PHPParser", "<?php \"{$a[\"}\"]} x\";", " x\"", "tphpstring", "string goes on"},
    {"PHPParser", "<?php \"${a['}']} x\";", "${a['}']}", "tphpstringvar", "${...} form"},
    {"PHPParser", "<?php __halt_compiler(); $x \"\n<b>$y</b>", "$x \"", "tnone", "data"},
    {"PHPParser", "<?php __halt_compiler(); $x \"\n<b>$y</b>", "<b>$y</b>", "tnone", "data"},
    {"PHPParser", "<?php __HALT_COMPILER() ?>\n<?php $y", "<?php $y", "tnone", "data"},
    // PHP: "?>" at a line end returns to a context that ends with the line
    {"PHPParser", "<script>\n// c <?php echo 1 ?>\nx = 1;</script>", "?>", "tphptag",
     "closing tag keeps its token"},
    {"PHPParser", "<script>\n// c <?php echo 1 ?>\nx = 1;</script>", "x", "tjsident",
     "JS line comment ended"},
    {"PHPParser", "<script>\nvar s = \"a<?php echo 1 ?>\nx = 1;</script>", "x", "tjsident",
     "JS string ended"},
    {"PHPParser", "<style>\nb { content: 'x<?php echo 1 ?>\ncolor: red }</style>", "}",
     "tcssbracket", "CSS string ended"},
    // JavaScript
    {"JSParser", "i++ / 2; y = 3 / 4;", "2", "tjsinteger", "division after ++"},
    {"JSParser", "i++ / 2; y = 3 / 4;", "y", "tjsident", "division after ++"},
    {"JSParser", "x = i-- / 2 / 3;", "3", "tjsinteger", "division after --"},
    {"JSParser", "x = ++i; r = /a+/g;", "/a+/g", "tjsstring", "a regex is still one"},
    {"JSParser", "var café = 日本;", "café", "tjsident", "Latin-1 name"},
    {"JSParser", "var café = 日本;", "日本", "tjsident", "CJK name"},
    {"JSParser", "var x = classé;", "classé", "tjsident", "keyword-prefixed name"},
    {"HTMLParser", "<script>var ünï = 1;</script>", "ünï", "tjsident", "name in markup"},
    // JavaScript: a template literal is an operand, so a "/" after it divides
    {"JSParser", "x = `a${b}` / 2; // c", "2", "tjsinteger", "division after a template"},
    {"JSParser", "x = `a${b}` / 2; // c", "// c", "tjscomment", "comment after a template"},
    {"JSParser", "y = `a${ `b` / 3 }` / 4; // d", "3", "tjsinteger", "template in ${}"},
    {"JSParser", "y = `a${ `b` / 3 }` / 4; // d", "// d", "tjscomment", "template in ${}"},
    {"JSParser", "z = `a\nb` / 5; // e\nw = 1;", "// e", "tjscomment", "template over lines"},
    {"JSParser", "z = `a\nb` / 5; // e\nw = 1;", "w", "tjsident", "template over lines"},
    {"JSParser", "r = `a` + /x+/g; // f", "/x+/g", "tjsstring", "a regex after an operator"},
    {"JSParser", "r = /[a-z] + b;", "b", "tjsident", "a slash with a class but no closing one"},
    {"JSParser", "r = /[a-z] + b;", "/", "tjssymbol", "a slash with a class but no closing one"},
    {"HTMLParser", "<script>x = `a` / 2; // c\n</script><b>", "// c", "tjscomment",
     "division after a template in markup"},
    {"HTMLParser", "<script>x = `a` / 2; // c\n</script><b>", "</script>", "thtmlscript",
     "division after a template in markup"},
    // JavaScript: the "#!" line of a script run as a program
    {"JSParser", "#!/usr/bin/env node\nvar x;", "#!/usr/bin/env node", "tjscomment", "hashbang"},
    {"JSParser", "#!/usr/bin/env node\nvar x;", "var", "tjsresword", "code after the hashbang"},
    {"JSParser", "class A {\n#x = 1; }", "#x", "tjsident", "a private field at a line start"},
    // HTML: a script element whose type is no script holds markup or plain text
    {"HTMLParser", "<script type=\"text/html\"><b>`x</b></script><i>q</i>", "b", "tresword",
     "text/html is markup"},
    {"HTMLParser", "<script type=\"text/html\"><b>`x</b></script><i>q</i>", "`x", "tnone",
     "text/html is markup"},
    {"HTMLParser", "<script type=\"text/x-template\" id=\"t\">\n<p>`x y\n</p>\n</script>", "`x y",
     "tnone", "text/x-template"},
    {"HTMLParser", "<script type='text/x-tmpl-mustache'><p>{{a}}`x y</p></script>", "`x y", "tnone",
     "text/x-tmpl-mustache"},
    {"HTMLParser", "<script type=text/template><p>`x y</p></script>", "`x y", "tnone",
     "unquoted text/template"},
    {"HTMLParser", "<SCRIPT TYPE=\"TEXT/X-HANDLEBARS-TEMPLATE\"><p>`x y</p></SCRIPT>", "`x y",
     "tnone", "upper case"},
    {"HTMLParser", "<script type=\"text/x-template\"><p>`</p></script><i>q</i>", "</script>",
     "thtmlscript", "end of a template"},
    {"HTMLParser", "<script type=\"text/x-template\">\n<p>`\n</p></script><i>q</i>", "q", "tnone",
     "markup after a template"},
    {"HTMLParser", "<script type=\"x-shader/x-vertex\">void f() { `a; }</script><i>q</i>",
     "void f() { `a; }", "tnone", "other data is plain text"},
    {"HTMLParser", "<script type=\"x-shader/x-vertex\">void f() { `a; }</script><i>q</i>",
     "</script>", "thtmlscript", "end of a data block"},
    {"HTMLParser", "<script type=\"text/plain\">\n`a b\nc d\n</script><i>q</i>", "c d", "tnone",
     "data over lines"},
    {"HTMLParser", "<script type=\"module\">var a = 1 / 2;</script>", "var", "tjsresword",
     "module"},
    {"HTMLParser", "<script type=\"text/javascript\">var a = 1 / 2;</script>", "var", "tjsresword",
     "text/javascript"},
    {"HTMLParser", "<script type=\"application/javascript\">var a = 1 / 2;</script>", "var",
     "tjsresword", "application/javascript"},
    {"HTMLParser", "<script type=\"application/ld+json\">{\"a\": 1}</script>", "\"a\"", "tjsstring",
     "application/ld+json"},
    {"HTMLParser", "<script type=\"\">var a;</script>", "var", "tjsresword", "empty type"},
    {"HTMLParser", "<script src=\"a.js\" type=\"text/javascript\" defer>var a;</script>", "var",
     "tjsresword", "type among other attributes"},
    {"HTMLParser", "<script data-type=\"text/html\">var a;</script>", "var", "tjsresword",
     "another attribute ending in type"},
    {"PHPParser", "<script type=\"text/html\"><b><?php echo $a ?>`x y</b></script>", "$a",
     "tphpvar", "PHP in a template"},
    {"PHPParser", "<script type=\"text/html\"><b><?php echo $a ?>`x y</b></script>", "`x y",
     "tnone", "PHP in a template"},
    // CSS: nested rules, after which the block goes on with declarations
    {"CSSParser", ".a { top: 0; .b { x: y } color: blue; }\np { left: 0 }", "color", "tcssresword",
     "declaration after a nested rule"},
    {"CSSParser", ".a { top: 0; .b { x: y } color: blue; }\np { left: 0 }", ".b ", "tcssselector",
     "nested selector"},
    {"CSSParser", ".a { top: 0; .b { x: y } color: blue; }\np { left: 0 }", "left", "tcssresword",
     "selector after the outer rule"},
    {"CSSParser", ".a {\n  &:hover, .b,\n  .c\n  { top: 0 }\n  color: red;\n}\ni {}", ".c",
     "tcssselector", "nested selector list over lines"},
    {"CSSParser", ".a {\n  &:hover, .b,\n  .c\n  { top: 0 }\n  color: red;\n}\ni {}", "color",
     "tcssresword", "nested selector list over lines"},
    {"CSSParser", ".a {\n  &:hover, .b,\n  .c\n  { top: 0 }\n  color: red;\n}\ni {}", "i",
     "tcssselector", "nested selector list over lines"},
    {"CSSParser", ".a { @media (x) { .b { top: 0 } } color: red; }", "color", "tcssresword",
     "declaration after a nested at-rule"},
    // CSS: a nested selector that goes on over lines without a comma
    {"CSSParser", ".a {\n  .b\n  .c { top: 0 }\n  color: red;\n}\ni {}", ".b", "tcssselector",
     "descendant selector over lines"},
    {"CSSParser", ".a {\n  .b\n  .c { top: 0 }\n  color: red;\n}\ni {}", ".c", "tcssselector",
     "descendant selector over lines"},
    {"CSSParser", ".a {\n  .b\n  .c { top: 0 }\n  color: red;\n}\ni {}", "color", "tcssresword",
     "descendant selector over lines"},
    {"CSSParser", ".a {\n  .b\n  .c { top: 0 }\n  color: red;\n}\ni {}", "i", "tcssselector",
     "descendant selector over lines"},
    {"CSSParser", ".a {\n  &:hover\n  > i { top: 0 }\n  color: red;\n}", "&:hover", "tcssselector",
     "combinator on the next line"},
    {"CSSParser", ".a {\n  &:hover\n  > i { top: 0 }\n  color: red;\n}", "color", "tcssresword",
     "combinator on the next line"},
    {"CSSParser", ".a {\n  div #x /* c */\n  p { top: 0 }\n  color: red;\n}", "div #x",
     "tcssselector", "type selector and a comment"},
    {"CSSParser", ".a {\n  div #x /* c */\n  p { top: 0 }\n  color: red;\n}", "color",
     "tcssresword", "type selector and a comment"},
    {"CSSParser", ".a {\n  color:red\n}\n.b { top: 0 }", ".b", "tcssselector",
     "a last declaration without its semicolon is no selector"},
    {"CSSParser", ".a {\n  *zoom:1\n}\n.b { top: 0 }", ".b", "tcssselector",
     "the star hack is no selector"},
    {"CSSParser", ".a {\n  col\n}\n.b { top: 0 }", "col", "tcssproperty",
     "a property name being typed is no selector"},
    {"SassParser", ".a {\n  col\n}\n.b { top: 0 }", "col", "tcssproperty",
     "a property name being typed is no selector"},
    {"HTMLParser", "<style>.a {\n  .b\n  .c { top: 0 }\n  color: red;\n}</style><i>q</i>", "color",
     "tcssresword", "descendant selector over lines in markup"},
    {"SassParser", ".a\n.b { top: 0 }\n.c {\n  .d\n  .e { top: 0 }\n  color: red;\n}", ".a",
     "tcssselector", "descendant selector over lines"},
    {"SassParser", ".a\n.b { top: 0 }\n.c {\n  .d\n  .e { top: 0 }\n  color: red;\n}", ".d",
     "tcssselector", "nested descendant selector over lines"},
    {"SassParser", ".a\n.b { top: 0 }\n.c {\n  .d\n  .e { top: 0 }\n  color: red;\n}", "color",
     "tcssresword", "nested descendant selector over lines"},
    {"SassParser", ".a {\n  #{$p}-top:1px\n}\n.b { top: 0 }", ".b", "tcssselector",
     "an interpolated property name is no selector"},
    {"LessParser", "body main\n  > .e { top: 0 }\np { color: red }", "body main", "tcssselector",
     "child selector over lines"},
    {"LessParser", "body main\n  > .e { top: 0 }\np { color: red }", "color", "tcssresword",
     "child selector over lines"},
    {"CSSParser", ".a { --x: 1; --y: a,\n b; color: red; }", "color", "tcssresword",
     "a custom property's list is no selector"},
    {"CSSParser", "@font-face { src: x; }\n.a { color: red }", ".a", "tcssselector",
     "after a block of an at-rule"},
    {"CSSParser", "@font-face { src: x; }\n.a { color: red }", "color", "tcssresword",
     "after a block of an at-rule"},
    {"CSSParser", "a{color:#fff;b:c}.d{e:f}", ".d", "tcssselector", "compact rules"},
    {"HTMLParser", "<style>.a { .b { x: y } color: blue; }</style><i>q</i>", "color", "tcssresword",
     "nested rule in markup"},
    {"HTMLParser", "<style>.a { .b { x: y } color: blue; }</style><i>q</i>", "q", "tnone",
     "nested rule in markup"},
    // SCSS and Less: selector lists over lines, interpolation
    {"SassParser", ".a,\n.b\n{\n  color: red;\n}", ".b", "tcssselector", "selector list"},
    {"SassParser", ".a,\n.b\n{\n  color: red;\n}", "color", "tcssresword", "selector list"},
    {"SassParser", ".a {\n  .b, // note\n  .c { top: 0 }\n}", ".c", "tcssselector",
     "selector list with a comment"},
    {"SassParser", ".a {\n  --x: #{$y};\n  color: red;\n}", "--x", "tcssvariable",
     "interpolation in a custom property"},
    {"SassParser", ".a {\n  --x: #{$y};\n  color: red;\n}", "#{$y}", "tcssvariable",
     "interpolation in a custom property"},
    {"SassParser", ".a {\n  --x: #{$y};\n  color: red;\n}", "color", "tcssresword",
     "interpolation in a custom property"},
    {"SassParser", ".a {\n  .icon-#{$n} { top: 0 }\n}", ".icon-#{$n} ", "tcssselector",
     "interpolation in a selector"},
    {"LessParser", ".a,\n.b\n{\n  color: red;\n}", ".b", "tcssselector", "selector list"},
    {"LessParser", ".a,\n.b\n{\n  color: red;\n}", "color", "tcssresword", "selector list"},
    // Ruby and Perl: heredoc labels, punctuation variables
    {"RubyParser", "a = <<-_end_\n  x\n  _end_\nb = 1", "x", "trbstring", "<<-_end_"},
    {"RubyParser", "a = <<-_end_\n  x\n  _end_\nb = 1", "b", "trbident", "<<-_end_"},
    {"RubyParser", "a = <<~eos\n  x\n  eos\nb = 1", "x", "trbstring", "<<~eos"},
    {"RubyParser", "a = <<~eos\n  x\n  eos\nb = 1", "b", "trbident", "<<~eos"},
    {"RubyParser", "a = <<EOS_1\nx\nEOS_1\nb = 1", "b", "trbident", "<<EOS_1"},
    {"RubyParser", "a = <<~'q_1'\nx\nq_1\nb = 1", "x", "trbstring", "quoted label"},
    {"RubyParser", "a = <<~'q_1'\nx\nq_1\nb = 1", "b", "trbident", "quoted label"},
    {"RubyParser", "list <<item\nb = 1", "item", "trbident", "a shift"},
    {"RubyParser", "class <<Foo\n  def x; end\nend", "def", "trbresword", "singleton class"},
    {"RubyParser", "class <<Foo\n  def x; end\nend", "<<", "trbsymbol", "singleton class"},
    {"RubyParser", "class << self\n  def x; end\nend", "def", "trbresword", "singleton class"},
    {"RubyParser", "klass = <<EOS\nx\nEOS\nb = 1", "x", "trbstring", "a heredoc after klass"},
    {"RubyParser", "class Foo < Bar\n  a = <<EOS\nx\nEOS\nend", "x", "trbstring",
     "a heredoc in a class"},
    {"RubyParser", "classify <<EOS\nx\nEOS\nb = 1", "x", "trbstring", "a heredoc after classify"},
    {"RubyParser", "x = { class: 1 }", "class:", "trbatom", "a key named class"},
    {"eRubyParser", "<% class <<Foo %><i>q</i>", "q", "tnone", "singleton class in a template"},
    {"eRubyParser", "<% a = <<~eos\n  x\n  eos\n%><i>q</i>", "q", "tnone", "<<~eos in a template"},
    {"PerlParser", "local $\" = ', ';\nmy $x = 1;", "$\"", "tplvariable", "list separator"},
    {"PerlParser", "local $\" = ', ';\nmy $x = 1;", "my", "tplresword", "list separator"},
    {"PerlParser", "$| = 1; my $x;", "$|", "tplvariable", "autoflush"},
    // PHP: numbers with separators
    {"PHPParser", "<?php $a = 1_23.4_5e1_2;", "1_23.4_5e1_2", "tphpfloat", "separators everywhere"},
    {"PHPParser", "<?php $a = 1_000;", "1_000", "tphpinteger", "decimal"},
    {"PHPParser", "<?php $a = 0x1_FF;", "0x1_FF", "tphpinteger", "hexadecimal"},
    {"PHPParser", "<?php $a = 0b1_0;", "0b1_0", "tphpinteger", "binary"},
    {"PHPParser", "<?php $a = 0o7_7;", "0o7_7", "tphpinteger", "octal"},
    {"PHPParser", "<?php $a = 1_0.5_0e1_0;", "1_0.5_0e1_0", "tphpfloat", "float"},
    {"PHPParser", "<?php $a = .5_0e-1_0;", ".5_0e-1_0", "tphpfloat", "float without integer part"},
    {"PHPParser", "<?php $a = 0.00026458333333;", "0.00026458333333", "tphpfloat", "long fraction"},
    {"PHPParser", "<?php $a = 1.;", "1.", "tphpfloat", "no digits after the point"},
    {"PHPParser", "<?php $a = 1._5;", "_5", "tphpident", "no separator after the point"},
    {"PHPParser", "<?php $a = 1.5e3;", "1.5e3", "tphpfloat", "exponent"},
    // PHP: attributes
    {"PHPParser", "<?php\n#[AllowDynamicProperties]\nclass A {}", "#[", "tphpsymbol", "attribute"},
    {"PHPParser", "<?php\n#[AllowDynamicProperties]\nclass A {}", "class", "tphpresword",
     "attribute"},
    {"PHPParser", "<?php # [not an attribute\n$x;", "# [not an attribute", "tphpcomment",
     "a comment"},
    // Python
    {"PythonParser", "café = naïve + 日本", "café", "tpyident", "Latin-1 name"},
    {"PythonParser", "café = naïve + 日本", "日本", "tpyident", "CJK name"},
    {"PythonParser", "définir = 1", "définir", "tpyident", "keyword-prefixed name"},
    // XML
    {"XMLParser", "<a><!-- c --></a>", "<!-- c -->", "tXMLcomment", "comment"},
    {"XMLParser", "<a><![CDATA[ <x> ]]></a>", "<![CDATA[ <x> ]]>", "tXMLcdata", "CDATA"},
    {"XMLParser", "<!DOCTYPE a>", "<!DOCTYPE a>", "tXMLdoctype", "DOCTYPE"},
    // Template blocks that are not template code
    {"TwigParser", "{% verbatim %}{{ x }}{% if %}{% endverbatim %}{{ y }}", "{{ x }}{% if %}",
     "tnone", "verbatim body"},
    {"TwigParser", "{% verbatim %}{{ x }}{% if %}{% endverbatim %}{{ y }}", "y", "ttwident",
     "after endverbatim"},
    {"TwigParser", "{%- verbatim -%}\n{{ x }}\n{%- endverbatim %}<em>", "{{ x }}", "tnone",
     "verbatim over lines"},
    {"TwigParser", "{%- verbatim -%}\n{{ x }}\n{%- endverbatim %}<em>", "em", "tresword",
     "markup after it"},
    {"SmartyParser", "{literal}function(){ return {a:1}; }{/literal}{$x}",
     "function(){ return {a:1}; }", "tnone", "literal body"},
    {"SmartyParser", "{literal}function(){ return {a:1}; }{/literal}{$x}", "$x", "tsmvar",
     "after /literal"},
    {"SmartyParser", "<script>{literal}\nvar a = {b: 1};\n{/literal}</script>", "var a = {b: 1};",
     "tnone", "literal in a script"},
    // ASP.NET server scripts
    {"AspNetCSParser", "<script runat=\"server\">\nvoid Load() { }\n</script>\n<script>var x;",
     "void", "tcshresword", "server C#"},
    {"AspNetCSParser", "<script runat=\"server\">\nvoid Load() { }\n</script>\n<script>var x;",
     "var", "tjsresword", "browser script after it"},
    {"AspNetCSParser", "<script language=\"C#\" runat='server'>string s = \"</b>\";</script>",
     "\"</b>\"", "tcshstring", "attribute order"},
    {"AspNetVBParser", "<script runat=server>\nDim x As String\n</script>", "Dim", "tvbresword",
     "server VB"},
    {"AspNetCSParser", "<script>var runat = 'server';</script>", "var", "tjsresword",
     "runat in the body is not the attribute"},
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TSnippet. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const TSnippet& s, std::ostream* os) {
    *os << s.Scheme << ": " << s.Why;
}

// Needs no set-up of its own. It is there to make each row a test by itself, so that one failing
// row does not stop the others and can be run alone.
class Snippet : public ::testing::TestWithParam<TSnippet> {};

// Finds the piece by its offset in the text and compares the names TokensOf gives for that range.
// The rest of the text is not compared, so a row pins down just the characters it is about.
TEST_P(Snippet, PieceGetsItsToken) {
    const TSnippet& c = GetParam();
    auto p = LoadScheme(QString::fromLatin1(c.Scheme));
    // Decoded before any offset is taken, because names are counted in UTF-16 units and not in
    // bytes. "$café" takes six bytes in UTF-8 but five places in Names.
    const QString text = QString::fromUtf8(c.Text);
    const QString piece = QString::fromUtf8(c.Piece);
    // The first match wins, so a Piece must not occur earlier in its Text. In ".a { top: 0; .b {
    // x: y } color: blue; }\np { left: 0 }" the piece "p" would be found at offset 7, inside
    // "top", and not at the second rule.
    const int at = text.indexOf(piece);
    // A mistyped Piece gives -1, which would otherwise become an index in front of the list in the
    // loop below.
    ASSERT_GE(at, 0) << "piece not in text";
    const TTokens t = TokensOf(*p, text);
    // Proves that the runs covered each line exactly. If one character had no run, all later names
    // would shift and the loop would compare the wrong ones. Fatal, because the loop also relies
    // on the size to stay inside the list.
    ASSERT_EQ(t.Names.size(), text.size());
    // Goes through the whole piece even after a mismatch, so the output shows which part of it got
    // another token. The name is turned into a std::string so that the comparison with the char
    // pointer is by content and not by address.
    for (int k = at; k < at + piece.size(); ++k)
        EXPECT_EQ(t.Names[k].toStdString(), c.Token)
            << "character " << k - at << " of \"" << c.Piece << "\" in \"" << c.Text << "\"";
}

// Tests are numbered by their place in the table, as in Faults/Snippet.PieceGetsItsToken/0. A row
// put in the middle therefore renumbers all rows after it, which matters to anyone who runs a
// single row by its number.
INSTANTIATE_TEST_SUITE_P(Faults, Snippet, ::testing::ValuesIn(kSnippets));

} // namespace

namespace {

// A server-side island of a template scheme and the token names its text may get.
struct TIsland {
    // Also decides which rule file is loaded, for the island as well as for the markup around it.
    const char* Scheme;
    // Has to stay on one line: a line break in it would get an empty name, which passes neither
    // the whitespace test nor any prefix.
    const char* Text;
    // A character passes if its token name begins with any of these. "tphp" lets through
    // "tphptag", "tphpvar" and "tphpsymbol" alike, but not "tjsstring" or "tcssvalue" from the
    // surrounding context.
    QStringList TokenPrefixes;
};

// PHP has two rows because its two opening tags differ and because the first island ends in a
// finished statement while the second closes right after the expression. Each island opens and
// closes itself, so the state after it can be expected to equal the state before it.
const TIsland kIslands[] = {
    {"PHPParser", "<?php echo $x; ?>", {"tphp"}},
    {"PHPParser", "<?= $x ?>", {"tphp"}},
    {"ASPParser", "<% x = 1 %>", {"thtmlasp", "tvb"}},
    {"AspNetCSParser", "<%= x %>", {"thtmlasp", "tcsh"}},
    {"AspNetVBParser", "<%= x %>", {"thtmlasp", "tvb"}},
    {"eRubyParser", "<%= x %>", {"thtmlasp", "trb"}},
    {"SmartyParser", "{$x}", {"tsm"}},
    {"TwigParser", "{{ x }}", {"ttw"}},
};

// Every context of the markup, style-sheet and script states: the island goes between Before
// and After.
struct TContext {
    // Used only in the failure output, to tell the cases of one island apart.
    const char* Name;
    // Ends exactly where the island's first character goes, so a trailing blank, or the lack of
    // one, is part of the case.
    const char* Before;
    // Must also make sense when joined directly to Before, since that joined text serves as the
    // reference. Line breaks are allowed here and in Before, as they get an empty name in both
    // runs.
    const char* After;
};

// Many After texts run on past the end of the context, for instance with "x = 1 / 2;" or another
// declaration. This is where a wrong return shows: if the parser came back from the island in the
// wrong state, the slash or the property would get another token than in the text without the
// island. Every row is run with every island, so a new one must be valid for all the schemes in
// kIslands.
const TContext kContexts[] = {
    {"markup text", "<p>a ", " b</p>"},
    {"double-quoted attribute", "<a title=\"a", "b\" href=\"c\">t</a>"},
    {"single-quoted attribute", "<a title='a", "b' href='c'>t</a>"},
    {"unquoted attribute", "<a title=a", "b href=c>t</a>"},
    {"attribute of a script tag", "<script src=\"a", "b.js\">\nvar a;\n</script>"},
    {"HTML comment", "<!-- a ", " b -->\n<p>"},
    {"textarea", "<textarea>a ", " b</textarea>"},
    {"style rule selector", "<style>\na", "b { color: red }\n</style>"},
    {"style property value", "<style>\na { color: ", " red; margin: 0 }\n</style>"},
    {"style double-quoted string", "<style>\na { content: \"x", "y\"; color: red }\n</style>"},
    {"style single-quoted string", "<style>\na { content: 'x", "y'; color: red }\n</style>"},
    {"style comment", "<style>\n/* a ", " b */ a { color: red }\n</style>"},
    {"style comment in a rule", "<style>\na { /* a ", " b */ color: red }\n</style>"},
    {"url()", "<style>\na { background: url(", "/img/a.png) no-repeat; }\n</style>"},
    {"quoted url()", "<style>\na { background: url(\"", "/img/a.png\"); color: red }\n</style>"},
    {"@import", "<style>\n@import url(", "/a.css);\na { color: red }\n</style>"},
    {"@media prelude", "<style>\n@media screen and (min-width: ", "px) { a { b: c } }\n</style>"},
    {"script code", "<script>\nvar a = ", ";\nvar b = 1 / 2;\n</script>"},
    {"script code right after an operator", "<script>\nvar a =", ";\nvar b = 1 / 2;\n</script>"},
    {"markup inside a script template", "<script type=\"text/template\">\n<a href=\"#\">",
     "</a>\n</script>"},
    {"script double-quoted string", "<script>\nvar s = \"a", "b\"; x = 1 / 2;\n</script>"},
    {"script single-quoted string", "<script>\nvar s = 'a", "b'; x = 1 / 2;\n</script>"},
    {"template literal", "<script>\nvar s = `a", "b ${c} d`; x = 1 / 2;\n</script>"},
    {"template literal expression", "<script>\nvar s = `a ${f(", ")} b`; x = 1;\n</script>"},
    {"script block comment", "<script>\n/* a ", " b */ x = 1 / 2;\n</script>"},
    {"script line comment", "<script>\n// a ", " b\nx = 1 / 2;\n</script>"},
    {"regular expression", "<script>\nvar re = /x", "y/g; x = 1 / 2;\n</script>"},
    {"regular expression start", "<script>\nvar re = /", "x/g.test(s) / 2;\n</script>"},
    {"JSON script block", "<script type=\"application/json\">\n{ \"a\": \"",
     "\", \"b\": 1 }\n</script>"},
};

// Holds copies of both rows, so a case does not depend on the lifetime of the tables' elements.
struct TIslandCase {
    TIsland Island;
    TContext Context;
};

// Names both halves of the pair, as in "TwigParser {{ x }} in url()", because the test number
// alone does not show which island met which context.
void PrintTo(const TIslandCase& c, std::ostream* os) {
    *os << c.Island.Scheme << " " << c.Island.Text << " in " << c.Context.Name;
}

// Builds every pairing of island and context: 8 islands in 29 contexts make 232 cases. A row added
// to either table is picked up here without further changes.
std::vector<TIslandCase> IslandCases() {
    std::vector<TIslandCase> out;
    // With islands in the outer loop, a case number is island index times 29 plus context index.
    // Case 31 is 1 * 29 + 2, which is "<?= $x ?>" in the single-quoted attribute, both indexes
    // counted from zero.
    for (const TIsland& i : kIslands)
        for (const TContext& c : kContexts)
            out.push_back({i, c});
    return out;
}

// A fixture of its own and not Snippet, because a parameterized suite has one parameter type and
// this one takes pairs.
class IslandInContext : public ::testing::TestWithParam<TIslandCase> {};

// Highlights the context twice, with and without the island, and uses the second result as the
// expectation for everything outside the island. The table thus needs no token names for the
// contexts. It also means that the test shows only that the island changes nothing around it;
// which tokens a context should get is for kSnippets to say.
TEST_P(IslandInContext, IslandIsServerCodeAndTheContextGoesOnAfterIt) {
    const TIsland& island = GetParam().Island;
    const TContext& ctx = GetParam().Context;
    auto p = LoadScheme(QString::fromLatin1(island.Scheme));
    const QString before = QString::fromUtf8(ctx.Before);
    const QString after = QString::fromUtf8(ctx.After);
    const QString code = QString::fromUtf8(island.Text);
    // Both texts can go through the same parser, since TokensOf starts each from the initial
    // state.
    const TTokens with = TokensOf(*p, before + code + after);
    const TTokens without = TokensOf(*p, before + after);
    // Guards the offsets used below. For "{$x}" in the markup text the parts have 5, 4 and 6
    // characters, so 15 names are needed: 0 to 4 before the island, 5 to 8 in it and 9 to 14 after
    // it.
    ASSERT_EQ(with.Names.size(), before.size() + code.size() + after.size());
    // The text before is not touched by what follows it.
    for (int k = 0; k < before.size(); ++k)
        ASSERT_EQ(with.Names[k], without.Names[k]) << "before, character " << k;
    // Asks only which family a character's token belongs to, not which token it is, so that one
    // list of prefixes serves the island in all contexts.
    for (int k = 0; k < code.size(); ++k) {
        const QString& name = with.Names[before.size() + k];
        // Blanks between the parts of the island may carry the general whitespace token, which has
        // none of the island prefixes.
        bool ok = name == QLatin1String("twhitespace");
        for (const QString& prefix : island.TokenPrefixes)
            ok = ok || name.startsWith(prefix);
        // Not fatal, so a failure lists all the characters that kept a token of the surrounding
        // context. That shows whether the whole island was missed or just one of its ends.
        EXPECT_TRUE(ok) << "island character " << k << " ('" << QString(code[k]).toStdString()
                        << "') is " << name.toStdString();
    }
    // The same character sits at two offsets, shifted by the length of the island. In the markup
    // example above, the first character after "{$x}" is number 9 with the island and number 5
    // without it.
    for (int k = 0; k < after.size(); ++k)
        EXPECT_EQ(with.Names[before.size() + code.size() + k].toStdString(),
                  without.Names[before.size() + k].toStdString())
            << "after the island, character " << k << " ('" << QString(after[k]).toStdString()
            << "')";
    // The names can agree up to the last character while the parser is already in a different
    // state, which would show only in text that follows. Comparing the end states catches this
    // without longer samples.
    EXPECT_EQ(with.End.State, without.End.State);
    // Finds a state that the island saved and did not take back, or one too many that it removed.
    // Neither has to change a token in so short a text, but a later return to a saved state would
    // go to the wrong place.
    EXPECT_EQ(with.End.SaveStack, without.End.SaveStack);
}

INSTANTIATE_TEST_SUITE_P(Templates, IslandInContext, ::testing::ValuesIn(IslandCases()));

} // namespace
