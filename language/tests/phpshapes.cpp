/*
 * Builds PHP texts of a chosen size, each heavy in one construct, and turns what the parser makes
 * of them into short rows that can be compared between runs. Generators take a scale and return
 * one text; PhpShapes() lists them by name and adds real code where the corpus is present.
 * ParsePhpIn() runs the parser over a text with the settings of one entry of PhpParseModes().
 * PhpDigestRow() then reduces the text and the resulting items to hashes, and PhpDigestInputs()
 * supplies texts for it that do not depend on the corpus.
 */
#include "language/tests/phpshapes.h"

#include "language/tests/phpcorpus.h"
#include "tests/support/corpus.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

// Counted in QChars, not bytes: Scale 2 means at least 131072 of them.
constexpr int Unit = 64 * 1024;

// Appends Piece(k) for k = 0, 1, ... until the text holds Scale units.
template <class TPiece> QString Fill(int Scale, QString Text, TPiece Piece) {
    // The length is tested before each piece, so the text ends with a whole piece and may run past
    // the goal by less than one piece. What callers add afterwards to close their blocks comes on
    // top. Scale is widened before multiplying so that a large one does not overflow int.
    for (int k = 0; Text.size() < qsizetype(Scale) * Unit; ++k)
        Text += Piece(k);
    return Text;
}

// arg() replaces each "%1" of the piece, so one number makes all the names of a class distinct:
// Model0, Base0, HasEvents0. Only the trait Timestamps is shared by all classes.
QString ManyClasses(int Scale) {
    return Fill(Scale, QStringLiteral("<?php\nnamespace App\\Models;\n\n"), [](int K) {
        return QStringLiteral("/**\n * Model %1.\n */\n"
                              "final class Model%1 extends Base%1 implements Countable {\n"
                              "    use HasEvents%1, Timestamps;\n"
                              "    const TABLE = 'model%1';\n"
                              "    public static $count = 0;\n"
                              "    protected ?Model%1 $parent = null;\n"
                              "    private array $rows = [];\n"
                              "    public function __construct(private int $id, "
                              "protected string $name = 'm%1') {\n"
                              "        $this->rows[] = $id;\n"
                              "    }\n"
                              "    public function count(): int { return count($this->rows); }\n"
                              "    /** @return Model%1 */\n"
                              "    public static function find(int $id) {\n"
                              "        $model = new Model%1($id);\n"
                              "        return $model;\n"
                              "    }\n"
                              "}\n\n")
            .arg(K);
    });
}

// The opening brace is in the header and the closing one is added after Fill(), so all pieces are
// members of the same class and its member count grows with Scale. The hook methods have no body
// and end at the semicolon.
QString OneClass(int Scale) {
    QString text = Fill(Scale, QStringLiteral("<?php\nclass Huge extends Base {\n"), [](int K) {
        return QStringLiteral("    /** The value %1. */\n"
                              "    protected $value%1 = %1;\n"
                              "    public static string $name%1 = 'n%1';\n"
                              "    const LIMIT%1 = %1;\n"
                              "    /**\n     * Reads value %1.\n     * @return int\n     */\n"
                              "    public function getValue%1(int $scale = 1, ?Huge $o = "
                              "null) {\n"
                              "        $result = $this->value%1 * $scale;\n"
                              "        if ($o !== null) { $result += $o->getValue%1(); }\n"
                              "        return $result;\n"
                              "    }\n"
                              "    abstract protected function hook%1($a, $b);\n")
            .arg(K);
    });
    return text + QStringLiteral("}\n");
}

// The "%s-%d" inside the PHP code stays as it is, because arg() only replaces a percent sign
// followed by a digit.
QString ManyFunctions(int Scale) {
    return Fill(Scale, QStringLiteral("<?php\n"), [](int K) {
        return QStringLiteral("/**\n * Does thing %1.\n *\n * @param string $a\n"
                              " * @return string\n */\n"
                              "function do_thing_%1($a, $b = array(), &$c = null) {\n"
                              "    global $wpdb;\n"
                              "    $out = sprintf('%s-%d', $a, %1);\n"
                              "    foreach ($b as $k => $v) {\n"
                              "        $out .= \"$k=$v\";\n"
                              "    }\n"
                              "    return apply_filters('thing_%1', $out);\n"
                              "}\n\n")
            .arg(K);
    });
}

// Blocks nested ever deeper, a variable at each level, closed at the end.
QString NestedBlocks(int Scale) {
    // Fill() does not tell how many pieces it used, so the piece counts them. It is captured by
    // reference because Fill() takes the lambda by value, and a copy must still count here.
    int depth = 0;
    QString text = Fill(Scale, QStringLiteral("<?php\nfunction deep($a0) {\n"), [&depth](int K) {
        ++depth;
        // The first arg() fills "%1" and the second the remaining "%2". K = 0 gives "if ($a0 > 0)
        // { $a1 = $a0 + 1;", so each level tests the variable set one level up. The line break
        // after the comment is needed: without it the closing braces would belong to the comment.
        return QStringLiteral("if ($a%1 > %1) { $a%2 = $a%1 + 1; // level %1\n").arg(K).arg(K + 1);
    });
    // One brace for each counted block, then one more for the function itself.
    return text + QString(depth, u'}') + QStringLiteral("\n}\n");
}

// Closures inside closures, each with parameters and a use list.
QString NestedClosures(int Scale) {
    // Counts the open closures for the closing loop. $f0 is set in the header, so that even the
    // outermost closure, $f1, captures a variable that exists.
    int depth = 0;
    QString text = Fill(Scale, QStringLiteral("<?php\n$f0 = 1;\n"), [&depth](int K) {
        ++depth;
        return QStringLiteral("$f%2 = function (int $p%1, $q%1 = 'x') use ($f%1) {\n"
                              "    $r%1 = $p%1 . $q%1;\n")
            .arg(K)
            .arg(K + 1);
    });
    // Each closure is the right side of an assignment, so its end needs the semicolon as well as
    // the brace.
    for (int k = 0; k < depth; ++k)
        text += QStringLiteral("};\n");
    return text;
}

// One statement of arrow functions inside arrow functions, then the same again in calls.
QString NestedArrows(int Scale) {
    // Each level leaves a parenthesis and a bracket open, those of array_map( and of its list,
    // while the short inner arrow function is complete. The closing loop must therefore write "])"
    // once per level, in that order.
    int depth = 0;
    QString text = Fill(Scale, QStringLiteral("<?php\n$f = "), [&depth](int K) {
        ++depth;
        return QStringLiteral("fn($a%1) => array_map(fn($b%1) => $b%1 + $a%1, [$a%1, ").arg(K);
    });
    // The innermost value; without it the last list would end in a comma.
    text += QStringLiteral("1");
    for (int k = 0; k < depth; ++k)
        text += QStringLiteral("])");
    return text + QStringLiteral(";\n$g = 2;\n");
}

// Nested arrow functions with a quote in a comment at each level: the walk of an arrow body,
// which knows no comments, reads strings where the scan does not.
QString ArrowsAndComments(int Scale) {
    // Each level opens two parentheses, the call's and a bare one, and is closed by two. The
    // comment holds a single apostrophe, so code that takes it for a string start pairs the one of
    // level 0 with the one of level 1 and skips what lies between.
    int depth = 0;
    QString text = Fill(Scale, QStringLiteral("<?php\n$f = "), [&depth](int K) {
        ++depth;
        return QStringLiteral("fn($a%1) => /* it's %1 */ g($a%1, (").arg(K);
    });
    text += QStringLiteral("1");
    for (int k = 0; k < depth; ++k)
        text += QStringLiteral("))");
    return text + QStringLiteral(";\n");
}

// Arrow functions at the top level, then a class whose methods open and close blocks: the
// parameters of the arrow functions wait for the caret while each block closes.
QString ArrowsThenClass(int Scale) {
    // The arrow functions fill the first quarter, 16384 units at Scale 1. That text is then the
    // header for Fill(), which counts it too, so the methods get the other three quarters.
    QString text = QStringLiteral("<?php\n");
    for (int k = 0; text.size() < qsizetype(Scale) * Unit / 4; ++k)
        text += QStringLiteral("$m%1 = array_map(fn($v%1, $w%1) => $v%1 * 2, $list);\n").arg(k);
    return Fill(Scale, text + QStringLiteral("class After {\n"),
                [](int K) {
                    return QStringLiteral("    public function m%1($p) {\n"
                                          "        if ($p) { $p++; } else { $p--; }\n"
                                          "        foreach ($p as $q) { $q++; }\n"
                                          "    }\n")
                        .arg(K);
                }) +
           QStringLiteral("}\n");
}

// Anonymous classes declared in methods of anonymous classes.
QString NestedClasses(int Scale) {
    // Each level opens two braces, for the class and for its method. The closing loop ends the
    // method with "}" and the class expression with "};", as it belongs to a return statement.
    int depth = 0;
    QString text =
        Fill(Scale, QStringLiteral("<?php\nclass Outer {\n    public function make() {\n"),
             [&depth](int K) {
                 ++depth;
                 return QStringLiteral("return new class extends Base%1 {\n"
                                       "    public $p%1 = %1;\n"
                                       "    private static $s%1;\n"
                                       "    public function make%1($x%1) {\n"
                                       "        $y%1 = $x%1 * 2;\n")
                     .arg(K);
             });
    for (int k = 0; k < depth; ++k)
        text += QStringLiteral("}\n};\n");
    // Closes make() and then Outer, both opened by the header.
    return text + QStringLiteral("}\n}\n");
}

// Assignments inside the arguments of calls inside the arguments of calls.
QString NestedCalls(int Scale) {
    // One parenthesis stays open per level. The text begins "$v0 = $obj->call0($w0, "s0", $v1 = ",
    // so the whole file is a single statement whose assignments are all arguments except the
    // first.
    int depth = 0;
    QString text = Fill(Scale, QStringLiteral("<?php\n"), [&depth](int K) {
        ++depth;
        return QStringLiteral("$v%1 = $obj->call%1($w%1, \"s%1\", ").arg(K);
    });
    text += QStringLiteral("0");
    for (int k = 0; k < depth; ++k)
        text += QStringLiteral(")");
    return text + QStringLiteral(";\n");
}

// Calls whose parenthesis never closes, as while a line is being typed.
QString UnclosedCalls(int Scale) {
    // Each piece leaves two parentheses open, one in compute( and one in next(, though its square
    // brackets are balanced. Nothing is closed at the end, so a plain count of open parentheses
    // grows by two with each piece.
    return Fill(Scale, QStringLiteral("<?php\n"), [](int K) {
        return QStringLiteral("$u%1 = compute($x%1, [1, 2, 3];\n$z%1 = $u%1->next(;\n").arg(K);
    });
}

QString Heredocs(int Scale) {
    return Fill(Scale, QStringLiteral("<?php\n"), [](int K) {
        QString body;
        // Thirty lines that mention the closing label without ending the heredoc: it stands in the
        // middle of the line, and once with an "x" behind it. The unmatched quotes are plain text
        // there too.
        for (int line = 0; line < 30; ++line)
            body += QStringLiteral("  line %1 of EOT%2 with {$v%2} and EOT%2x and \"quotes'\n")
                        .arg(line)
                        .arg(K);
        // The same body is used in a heredoc and in a nowdoc. It ends with a line break, which
        // puts the closing label at the start of its own line. It is filled in last, so that no
        // later arg() looks for markers in it.
        return QStringLiteral("$h%1 = <<<EOT%1\n%2EOT%1;\n$n%1 = <<<'NOW%1'\n%2NOW%1;\n")
            .arg(K)
            .arg(body);
    });
}

// A single heredoc runs through the whole text. Each row starts with "<p", so "HTML" never begins
// a line before the real end, although it occurs in each row. The words "function" and "class"
// inside are text; the only declaration is the function after it.
QString LongHeredoc(int Scale) {
    QString text = Fill(Scale, QStringLiteral("<?php\n$text = <<<HTML\n"), [](int K) {
        return QStringLiteral("<p class=\"row\">HTML row %1: {$rows[%1]} function class "
                              "$item->name</p>\n")
            .arg(K);
    });
    return text + QStringLiteral("HTML;\nfunction after() {}\n");
}

// Variables used many times, at the top level and in functions.
QString ManyVariables(int Scale) {
    return Fill(Scale, QStringLiteral("<?php\n"), [](int K) {
        QString text = QStringLiteral("function use_%1($p%1) {\n").arg(K);
        // The same statement six times, so that each function uses its few variables again and
        // again.
        for (int r = 0; r < 6; ++r)
            text +=
                QStringLiteral("    $local%1 = $p%1 + $shared%2 * $local%1;\n").arg(K).arg(K % 97);
        // K % 97 draws the shared names from a pool of 97, so these gather more uses as the text
        // grows, while each K brings a new $top. K / 2 points back to an earlier one: K = 10 gives
        // "$top10 = $top5 + $shared10".
        text += QStringLiteral("}\n$top%1 = $top%2 + $shared%3; $top%1++;\n")
                    .arg(K)
                    .arg(K / 2)
                    .arg(K % 97);
        return text;
    });
}

// A namespace statement without braces lasts until the next one, and imports hold only within it.
// The same import of Model is therefore repeated in each piece, and the alias C%1 is declared
// right before the class that uses it.
QString ManyNamespaces(int Scale) {
    return Fill(Scale, QStringLiteral("<?php\n"), [](int K) {
        return QStringLiteral("namespace Vendor\\Package%1\\Sub;\n\n"
                              "use Vendor\\Base\\Model;\nuse Vendor\\Base\\Contract as C%1;\n"
                              "use function Vendor\\helper%1;\n\n"
                              "class Item%1 extends Model implements C%1 {\n"
                              "    public function name(): string { return 'item%1'; }\n"
                              "}\nfunction helper%1() {}\nconst VALUE%1 = %1;\n\n")
            .arg(K);
    });
}

// A long list of imports, then classes that extend and use the imported names.
QString ManyImports(int Scale) {
    // At Scale 1 the 800 import lines take about half of the text, some 32600 of 65536 units; the
    // classes fill the rest.
    const int imports = Scale * 800;
    QString text = QStringLiteral("<?php\nnamespace App;\n\n");
    for (int k = 0; k < imports; ++k)
        text += QStringLiteral("use Vendor\\Library\\Part%1\\Component%1;\n").arg(k);
    // The remainder keeps the trait's number within the imported ones and scatters the lookups: at
    // Scale 1, k = 200 gives 1400 % 800 = 600, thus Component600.
    for (int k = 0; text.size() < qsizetype(Scale) * Unit; ++k)
        text += QStringLiteral("class Local%1 extends Component%1 { use Component%2; }\n")
                    .arg(k)
                    .arg((k * 7) % imports);
    return text;
}

// Minified code: many classes on one line.
QString LongLine(int Scale) {
    // Putting everything on one line works because ManyClasses() writes only block comments. A
    // comment to the end of the line would swallow all the code behind it.
    QString text = ManyClasses(Scale);
    text.replace(u'\n', u' ');
    return text;
}

// Strings full of escapes and quotes of the other kind.
QString Strings(int Scale) {
    // Without the C++ escapes the first string holds \' and later \\\', where the odd backslash
    // keeps the quote from closing it, so the "//" is still text. The second string ends in \\, an
    // even run, and its quote does close it. The lone quote after "#" is in a comment that ends
    // with the line.
    return Fill(Scale, QStringLiteral("<?php\n"), [](int K) {
        return QStringLiteral("$s%1 = 'it\\'s \\\\ \"%1\" \\\\\\' // not a comment';"
                              " $t%1 = \"a \\\"b\\\" {$s%1} /* no */ \\\\\"; # c%1 'x\n")
            .arg(K);
    });
}

// Markup with many small PHP islands.
QString Islands(int Scale) {
    // The text starts in markup, not in PHP. The brace opened in one island is closed in a later
    // one, so the parser has to carry its block level across the HTML between them.
    return Fill(Scale, QStringLiteral("<html><body>\n"), [](int K) {
        return QStringLiteral("<div class=\"row\"><?php if ($rows[%1]) { ?><b><?= $rows[%1] "
                              "?></b><?php } function f%1() {} ?></div>\n")
            .arg(K);
    });
}

// Returns the empty string when there are no files, which PhpShapes() takes as a sign to leave the
// shape out.
QString JoinedFiles(const QStringList& Files, int Scale) {
    QString base;
    for (const QString& f : Files) {
        // Tested before each file is read, so no more files are opened than needed. Files are not
        // cut, so the base can be longer than one unit and the result longer than Scale units.
        if (base.size() >= Unit)
            break;
        base += ReadPhpFile(f);
        // Keeps the last line of a file apart from the first of the next, for instance when it is
        // a comment with no line break behind it.
        base += u'\n';
    }
    if (base.isEmpty())
        return QString();
    return base.repeated(Scale);
}

// WordPress's first files joined to one unit, repeated.
QString WordPress(int Scale) {
    return JoinedFiles(PhpCorpusFiles(CorpusPath("wordpress/wp-includes")), Scale);
}

QString Laravel(int Scale) {
    return JoinedFiles(PhpCorpusFiles(CorpusPath("php/Illuminate/Database")), Scale);
}

QString Symfony(int Scale) {
    return JoinedFiles(PhpCorpusFiles(CorpusPath("php/Symfony/Component/Console")), Scale);
}

// The start of tcpdf.php, one class of thousands of lines, cut at a line end after Scale units
// (the 900 KB file over again when that is not enough).
QString Tcpdf(int Scale) {
    // Read once and kept, since each scale is cut from the same text.
    static const QString whole = ReadPhpFile(CorpusPath("php/tcpdf/tcpdf.php"));
    // Also protects the division by whole.size() below.
    if (whole.isEmpty())
        return QString();
    const qsizetype size = qsizetype(Scale) * Unit;
    // Rounds up to whole copies and adds one more, so that there is text behind the cut in which
    // to find a line end. With a file of 900000 units and Scale 16, size is 1048576; that rounds
    // up to 2 copies, and the extra one makes 3.
    const QString text = whole.repeated((size + whole.size() - 1) / whole.size() + 1);
    // Searches from size onwards, so the text is never shorter than asked for. The line break
    // itself is kept by end + 1; with none found, everything is returned.
    const qsizetype end = text.indexOf(u'\n', size);
    return text.left(end < 0 ? text.size() : end + 1);
}

} // namespace

const std::vector<TPhpShape>& PhpShapes() {
    // Built by the lambda on the first call only, so the corpus is probed once and callers can
    // hold on to the reference.
    static const std::vector<TPhpShape> shapes = [] {
        // These entries leave out the last field, FromCorpus, which PhpDigestInputs() expects to
        // be false for generated shapes.
        std::vector<TPhpShape> all = {
            {"many classes", ManyClasses},
            {"one huge class", OneClass},
            {"many functions", ManyFunctions},
            {"nested blocks", NestedBlocks},
            {"nested closures", NestedClosures},
            {"nested arrow functions", NestedArrows},
            {"arrow functions, comments", ArrowsAndComments},
            {"arrow functions, a class", ArrowsThenClass},
            {"nested anonymous classes", NestedClasses},
            {"nested calls", NestedCalls},
            {"unclosed calls", UnclosedCalls},
            {"heredocs", Heredocs},
            {"one long heredoc", LongHeredoc},
            {"many variables", ManyVariables},
            {"many namespaces", ManyNamespaces},
            {"many imports", ManyImports},
            {"one long line", LongLine},
            {"strings", Strings},
            {"php islands", Islands},
        };
        const std::pair<const char*, QString (*)(int)> corpus[] = {{"wordpress", WordPress},
                                                                   {"laravel", Laravel},
                                                                   {"symfony", Symfony},
                                                                   {"tcpdf.php", Tcpdf}};
        // Each corpus generator is run at the smallest scale just to see whether it finds its
        // files. On a machine without them the shape is missing from the list, so callers must not
        // count on its length or on finding a given name.
        for (const auto& [name, make] : corpus)
            if (!make(1).isEmpty())
                all.push_back({name, make, true});
        return all;
    }();
    return shapes;
}

const std::vector<TPhpParseMode>& PhpParseModes() {
    // Each row is one set of parser arguments, which ParsePhpIn() passes on. The last three ask
    // about a variable by name; none of the generated shapes has a variable $nowhere, so that row
    // covers the search that runs through the text without success.
    static const std::vector<TPhpParseMode> modes = {
        {"outline", false, false, false, true, false, "", 3},
        {"outline, variables grouped", true, true, false, true, false, "", 3},
        {"code index", true, false, true, false, false, "", 0},
        {"variables at the caret", true, false, false, true, false, "", 2},
        {"class of $this", true, false, true, true, true, "this", 1},
        {"members, types inferred", false, false, false, true, true, "x", 1},
        {"class of a variable not found", true, false, true, true, true, "nowhere", 1},
    };
    return modes;
}

// Translates a mode into the parser's long argument list. The variable's class, which the parser
// reports separately, is dropped, so a caller sees only the items.
TPhpItems ParsePhpIn(const QString& Text, const TPhpParseMode& Mode, int CaretPos) {
    TPhpItems items;
    QString varClass;
    ParsePhpSource(Text, Mode.AllVariables, Mode.Group, Mode.FindVarClass, Mode.IncludeLocals,
                   Mode.InferTypes, CaretPos, QString::fromLatin1(Mode.VarName), varClass,
                   Mode.ParamMode, items);
    return items;
}

std::vector<TPhpDigestInput> PhpDigestInputs() {
    std::vector<TPhpDigestInput> inputs;
    // Shapes made from the corpus are left out, so the rows are the same on machines that have it
    // and on those that don't. The cut at 16384 units comes long before the closing parts of the
    // nested shapes, so these are digested with their blocks still open.
    for (const TPhpShape& shape : PhpShapes())
        if (!shape.FromCorpus)
            inputs.push_back({QStringLiteral("shape: ") + QLatin1String(shape.Name),
                              shape.Make(1).left(16 * 1024)});
    // Our own PHP files: the package of PHP 8 declarations the code index is checked on, joined,
    // the page of the member lists' oracle and the HTML template.
    QString package;
    // The files are joined with nothing between them, in the order the listing gives. That order
    // is part of the text and so of its hash.
    for (const QString& file :
         PhpCorpusFiles(QStringLiteral(CORVEL_TEST_DATA "/reflection_package")))
        package += ReadPhpFile(file);
    inputs.push_back({QStringLiteral("fixture: reflection_package"), package});
    // These two are inputs of their own and not part of the package, so a change in one of them
    // touches only its own rows.
    for (const char* file : {"php_project/app.php", "html_template.php"})
        inputs.push_back({QStringLiteral("fixture: ") + QLatin1String(file),
                          ReadPhpFile(QStringLiteral(CORVEL_TEST_DATA "/") + QLatin1String(file))});
    return inputs;
}

namespace {

// Writes an item on one line and then its Occurrs below it, one space deeper, calling itself for
// each level. The indent is what tells a nested item from a following one at the same level.
void DumpItems(const TPhpItems& Items, const QString& Indent, QString& Out) {
    for (const TPhpItem& it : Items) {
        Out += Indent;
        // The order of the fields is part of the format: moving, adding or dropping one changes
        // the hash of each dump that has any items. Each field is followed by a tab, so an empty
        // one still keeps its place.
        for (const QString& field :
             {it.Name, QString::number(it.ItemType), QString::number(it.ItemScope),
              QString::number(int(it.isStatic)), QString::number(it.Start),
              QString::number(it.Length), it.Contents, it.Description, it.ClassName,
              it.ClassExtends, it.LibName, it.Returns, it.FilePath, it.inheritanceInfo})
            Out += field + u'\t';
        Out += u'\n';
        DumpItems(it.Occurrs, Indent + u' ', Out);
    }
}

// The hash only serves to notice differences, so its 40 hexadecimal digits are cut to a length
// that keeps the rows readable.
QString HashOf(QByteArrayView Bytes, int Length) {
    return QString::fromLatin1(
        QCryptographicHash::hash(Bytes, QCryptographicHash::Sha1).toHex().left(Length));
}

} // namespace

// The full text behind the last hash of a row. When two hashes differ, comparing the dumps shows
// which item and field changed.
QString PhpItemsDump(const TPhpItems& Items) {
    QString out;
    DumpItems(Items, QString(), out);
    return out;
}

QString PhpDigestRow(const TPhpDigestInput& Input, const TPhpParseMode& Mode,
                     const TPhpItems& Items) {
    // Views the text's own memory without copying it. The size is turned from QChars into bytes,
    // two for each, and the bytes are hashed in the machine's byte order.
    const QByteArrayView text(reinterpret_cast<const char*>(Input.Text.constData()),
                              Input.Text.size() * qsizetype(sizeof(QChar)));
    // The hash of the text stands beside that of the items so that a changed row tells its cause:
    // if the first differs, the input changed; if only the second does, the parser's result did.
    // The count takes in top-level items only, not the nested ones.
    return QStringList{Input.Label, QLatin1String(Mode.Name), HashOf(text, 12),
                       QString::number(Items.size()), HashOf(PhpItemsDump(Items).toUtf8(), 16)}
        .join(u'\t');
}
