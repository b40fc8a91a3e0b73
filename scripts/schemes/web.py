"""The markup, style-sheet and script pieces shared by the web rule files.

Pattern notes (the editor's own pattern dialect, not a regular-expression one):
- braces group, "\\" escapes, "#nn" is the character with code nn (blanks are written #32);
- "X|" means "X, or else whatever follows", so "|" is only used where every alternative runs to
  the end of the pattern;
- "!" and "{?!...}" look at single characters only, so they guard one character at a time;
- within one first character the rule written last is tried first, so general rules come first
  and the special cases after them;
- a state with nothing to match for some character gives it the first token (tnone), so states
  that colour a whole region start with a one-character catch-all rule;
- inside a class "#L" is every Unicode letter, mark and digit above ASCII (names in JavaScript),
  and a negated class admits every character above 255 it does not list (names in PHP);
- a region that an island (PHP, a template tag) may interrupt is a state of its own whose body
  rule stops at "<" and "{", so the island's opener is tried there and the region goes on after
  the island's closing tag.
"""
from schemebuilder import words

WS = "[#9#32]+"
IDENT_CSS = "[a-z_\\-][a-z0-9_\\-]*"


def html_tags():
    return sorted(set(words("html-tags.txt")) | set(words("svg-tags.txt")), key=str.lower)


# ---------------------------------------------------------------- tokens

def tokens_common(s):
    s.token("tnone", "Default")
    s.token("twhitespace", "Whitespace")
    s.token("turl", "URL")


def tokens_html(s, asp=False):
    s.token("tresword", "HTML Known Tag Name")
    s.token("tunknown", "HTML Unknown Tag Name")
    s.token("tident", "HTML Identifier")
    s.token("tcomment", "HTML Comment")
    s.token("tstring", "HTML Value")
    s.token("tsymbol", "HTML Symbol")
    s.token("tentity", "HTML Entity")
    s.token("thtmlstyle", "HTML Style Tag")
    s.token("thtmlscript", "HTML JavaScript Tag")
    if asp:
        s.token("thtmlasp", "ASP in HTML")
    s.token("tdoctype", "DOCTYPE Section")
    s.token("tXMLinstr", "XML Processing Instruction")


def tokens_css(s, preprocessor=False, one_line_name="tcssonelinerule"):
    s.token("tcssstring", "CSS String")
    s.token("tcsscomment", "CSS Comment")
    s.token("tcsscolor", "CSS Color")
    s.token("tcssinteger", "CSS Integer")
    s.token("tcssfloat", "CSS Float")
    s.token("tcssresword", "CSS Known Property")
    s.token("tcssproperty", "CSS Unknown Property")
    s.token("tcssbracket", "CSS Bracket")
    s.token("tcssselector", "CSS Selector")
    s.token("tcssvalue", "CSS Value")
    s.token("tcsssymbol", "CSS Symbol")
    s.token(one_line_name, "CSS @import, charset, namespace")
    s.token("tcssembedrules", "CSS @media, page, font-face")
    s.token("tcssimportant", "CSS !important")
    s.token("tcssvariable", "CSS Pre-processor Variable")
    s.token("tcssfunction", "CSS Pre-processor Function")


def tokens_js(s, standalone=False):
    if standalone:
        names = ["String", "Comment", "Identifier", "Integer", "Float", "Reserved Word",
                 "Symbol", "Brackets"]
    else:
        names = ["JavaScript " + n for n in ["String", "Comment", "Identifier", "Integer",
                                             "Float", "Reserved Word", "Symbol", "Brackets"]]
    for tok, desc in zip(["tjsstring", "tjscomment", "tjsident", "tjsinteger", "tjsfloat",
                          "tjsresword", "tjssymbol", "tjssymbol2"], names):
        s.token(tok, desc)


def tokens_php(s):
    s.token("tphpstring", "PHP String")
    s.token("tphpcomment", "PHP Comment")
    s.token("tphpinteger", "PHP Integer")
    s.token("tphpfloat", "PHP Float")
    s.token("tphpident", "PHP Identifier")
    s.token("tphpresword", "PHP Reserved Word")
    s.token("tphpvar", "PHP Variable")
    s.token("tphpstringvar", "PHP Variable In String")
    s.token("tphpsymbol", "PHP Symbol")
    s.token("tphptag", "PHP Tag")


# ---------------------------------------------------------------- HTML

HTML_TAG_SETS = [
    # prefix, state after the closing ">" of the start tag, token of that ">"
    ("shtml", "shtml", "tsymbol"),
    ("sscript", "sjs", "thtmlscript"),
    ("sstyle", "scss", "thtmlstyle"),
    # script elements whose type says they hold no script: an HTML template (markup) or any
    # other data (plain text), both up to "</script>"
    ("stmpl", "shtml", "thtmlscript"),
    ("sdata", "sscriptdata", "thtmlscript"),
]
BLOCK_STATES = ["sstylename", "sstyleclosename", "sstyleclose", "sscripttype",
                "sscripttypeafteq", "sscriptdata"]


def tag_sets(blocks):
    return HTML_TAG_SETS if blocks else HTML_TAG_SETS[:1]


def declare_html(s, blocks=True):
    for st in ["shtml", "shtmltagname", "shtmlclosename", "shtmlclose", "shtmlcomment",
               "shtmldoctype", "shtmlpi", "shtmlcdata"]:
        s.state(st)
    if blocks:
        for st in BLOCK_STATES:
            s.state(st)
    for prefix, _, _ in tag_sets(blocks):
        declare_tag_set(s, prefix)


TAG_SET_SUFFIXES = ["tag", "afteq", "dq", "sq", "unq"]


def declare_tag_set(s, prefix):
    for suffix in TAG_SET_SUFFIXES:
        s.state(prefix + suffix)


def tag_set_rules(s, prefix, after, close_tok):
    """Attributes of a start tag, read in the states prefix + TAG_SET_SUFFIXES; its ">" goes on
    in after with close_tok."""
    tag, afteq, dq, sq, unq = [prefix + x for x in TAG_SET_SUFFIXES]
    s.section("inside a start tag (%s)" % prefix)
    s.rule(tag, "[a-z_:@\\[\\]()#35\\*\\.\\-][a-z0-9_:@\\[\\]()#35\\*\\.\\-]*", tag, "tident")
    s.rule(tag, "=", afteq, "tsymbol")
    s.rule(tag, "\"", dq, "tstring")
    s.rule(tag, "'", sq, "tstring")
    s.rule(tag, ">", after, close_tok)
    s.rule(tag, "/>", "shtml", close_tok)
    s.rule(afteq, WS, afteq, "twhitespace")
    s.rule(afteq, "[^#9#32>\"'=<{]+", unq, "tstring")
    s.rule(afteq, "\"", dq, "tstring")
    s.rule(afteq, "'", sq, "tstring")
    s.rule(afteq, ">", after, close_tok)
    # An unquoted value runs to a blank or ">", islands inside it included.
    s.rule(unq, ".", unq, "tstring")
    s.rule(unq, "[^#9#32>\"'=<{]+", unq, "tstring")
    s.rule(unq, WS, tag, "twhitespace")
    s.rule(unq, ">", after, close_tok)
    for st, q in [(dq, "\""), (sq, "'")]:
        s.rule(st, ".", st, "tstring")
        s.rule(st, "[^%s<{]+" % q, st, "tstring")
        s.rule(st, q, tag, "tstring")


def rules_html(s, known_tags=None, blocks=True):
    """blocks: style and script elements open style-sheet and script code."""
    tags = known_tags if known_tags is not None else html_tags()
    s.section("markup text")
    s.rule("shtml", "&[#35a-z0-9]+;", "shtml", "tentity")
    s.rule("shtml", "https*://[^#9#32<>\"']+", "shtml", "turl")
    s.rule("shtml", "<{?=[a-z]}", "shtmltagname", "tsymbol")
    s.rule("shtml", "</", "shtmlclosename", "tsymbol")
    s.rule("shtml", "<\\!", "shtmldoctype", "tdoctype")
    s.rule("shtml", "<\\!--", "shtmlcomment", "tcomment")
    s.rule("shtml", "<\\!\\[CDATA\\[", "shtmlcdata", "tdoctype")
    s.rule("shtml", "<\\?xml", "shtmlpi", "tXMLinstr")
    if blocks:
        s.rule("shtml", "<script{?![a-z0-9_:\\-]}", "sscripttag", "thtmlscript")
        s.rule("shtml", "<{?=style[^a-z0-9_:\\-]}", "sstylename", "thtmlstyle")

    s.section("tag names")
    s.literals("shtmltagname", tags, "shtmltag", "tresword")
    s.rule("shtmltagname", "[a-z][a-z0-9_:\\.\\-]*", "shtmltag", "tunknown")
    s.rule("shtmltagname", WS, "shtmltag", "twhitespace")
    s.rule("shtmltagname", ">", "shtml", "tsymbol")
    s.literals("shtmlclosename", tags, "shtmlclose", "tresword")
    s.rule("shtmlclosename", "[a-z][a-z0-9_:\\.\\-]*", "shtmlclose", "tunknown")
    s.rule("shtmlclosename", ">", "shtml", "tsymbol")
    s.rule("shtmlclose", ">", "shtml", "tsymbol")
    if blocks:
        s.literals("sstylename", ["style"], "sstyletag", "tresword")
        s.rule("sstylename", ">", "scss", "thtmlstyle")
        s.literals("sstyleclosename", ["style"], "sstyleclose", "tresword")
        s.rule("sstyleclosename", ">", "shtml", "thtmlstyle")
        s.rule("sstyleclose", ">", "shtml", "thtmlstyle")

    for prefix, after, close_tok in tag_sets(blocks):
        tag_set_rules(s, prefix, after, close_tok)
    if blocks:
        script_type_rules(s)

    s.section("comments, declarations and processing instructions")
    s.rule("shtmlcomment", ".", "shtmlcomment", "tcomment")
    s.rule("shtmlcomment", "[^\\-<{]+", "shtmlcomment", "tcomment")
    s.rule("shtmlcomment", "-->", "shtml", "tcomment")
    s.rule("shtmldoctype", ".", "shtmldoctype", "tdoctype")
    s.rule("shtmldoctype", "[^><{]+", "shtmldoctype", "tdoctype")
    s.rule("shtmldoctype", ">", "shtml", "tdoctype")
    s.rule("shtmlcdata", ".", "shtmlcdata", "tdoctype")
    s.rule("shtmlcdata", "[^\\]<{]+", "shtmlcdata", "tdoctype")
    s.rule("shtmlcdata", "\\]\\]>", "shtml", "tdoctype")
    s.rule("shtmlpi", ".", "shtmlpi", "tXMLinstr")
    s.rule("shtmlpi", "[^?]+", "shtmlpi", "tXMLinstr")
    s.rule("shtmlpi", "\\?>", "shtml", "tXMLinstr")


def html_states(blocks=True):
    out = ["shtml", "shtmltagname", "shtmlclosename", "shtmlclose", "shtmlcomment",
           "shtmldoctype", "shtmlcdata"]
    if blocks:
        out += BLOCK_STATES
    for prefix, _, _ in tag_sets(blocks):
        out += [prefix + x for x in TAG_SET_SUFFIXES]
    return out


# Words in the type of a script element that keep its body script: the JavaScript types
# ("text/javascript", "application/x-ecmascript", "text/jscript" and the like), "module",
# JSON ("application/json", "application/ld+json", "importmap", "speculationrules") and the
# script dialects read as JavaScript. Any other type is a data block the browser never runs:
# an HTML template when the type says so, plain text otherwise.
SCRIPT_TYPE_WORDS = ["script", "module", "json", "importmap", "speculationrules", "babel", "jsx"]
TEMPLATE_TYPE_WORDS = ["html", "template", "tmpl", "handlebars", "mustache"]


def script_type_rules(s):
    """The type attribute of a script element chooses how its body is read. A value that holds
    an island, or one the line does not end, keeps the body script."""
    s.section("the type of a script element")
    s.rule("sscripttag", "type{?=[#9#32]*=}", "sscripttype", "tident")
    s.rule("sscripttype", WS, "sscripttype", "twhitespace")
    s.rule("sscripttype", "=", "sscripttypeafteq", "tsymbol")
    s.rule("sscripttypeafteq", WS, "sscripttypeafteq", "twhitespace")
    s.rule("sscripttypeafteq", "[^#9#32>\"'=<{]+", "sscriptunq", "tstring")
    s.rule("sscripttypeafteq", "\"", "sscriptdq", "tstring")
    s.rule("sscripttypeafteq", "'", "sscriptsq", "tstring")
    s.rule("sscripttypeafteq", ">", "sjs", "thtmlscript")
    for q in ["\"", "'", None]:
        if q:
            part = "[^%s<{]*" % q
            whole = q + part + "%s" + part + q
            s.rule("sscripttypeafteq", q + part + q, "sdatatag", "tstring")
        else:
            part = "[^#9#32>\"'=<{]"
            whole = part + "*%s" + part + "*{?=[#9#32>]}"
            s.rule("sscripttypeafteq", part + "+{?=[#9#32>]}", "sdatatag", "tstring")
        for w in TEMPLATE_TYPE_WORDS:
            s.rule("sscripttypeafteq", whole % w, "stmpltag", "tstring")
        for w in SCRIPT_TYPE_WORDS:
            s.rule("sscripttypeafteq", whole % w, "sscripttag", "tstring")
        if q:
            s.rule("sscripttypeafteq", q + "[#9#32]*" + q, "sscripttag", "tstring")
    s.rule("sscriptdata", ".", "sscriptdata", "tnone")
    s.rule("sscriptdata", "[^<{]+", "sscriptdata", "tnone")
    s.rule("sscriptdata", "</script[#9#32]*>", "shtml", "thtmlscript")
    # The body of a template is markup: its "</script>" ends the element as in a script.
    s.rule("shtml", "</script[#9#32]*>", "shtml", "thtmlscript")


# ---------------------------------------------------------------- CSS

CSS_STATES = ["scss", "scssstyle", "scssafterproperty", "scssvalue", "scsscomment",
              "scssstylecomment", "scssvaluecomment", "scssdq", "scsssq", "scssseldq",
              "scssselsq", "scssatrule", "scssatdecl", "scssoneline", "scssurl", "scssnestsel"]

# A selector that stands among declarations (a nested rule): it starts as a selector may and
# runs on over anything but the end of a declaration up to the "{" of its block, "#{...}" (Sass
# interpolation, whose braces open no block) included, so "--x: #{$y};" stays a declaration.
# Every repetition starts at a "#", so that a failing line is given up in few steps, and none
# ends on a "#" before the "{" (no "|" either: a pattern that still fails after a "|"
# alternative matched may end at that alternative).
CSS_INTERP = "#35\\{[^}]*\\}"
NESTED_SELECTOR_START = "[a-z0-9_&\\.#35:\\*\\[>+~%\\-]"
NESTED_SELECTOR_TO_BLOCK = (NESTED_SELECTOR_START + "[^;{}#35]*{#35{\\{[^}]*\\}}*[^;{}#35]+}*" +
                            "{?=\\{}")
# ... or up to a "," that ends the line but for a comment: a list of selectors over several
# lines.
NESTED_SELECTOR_LIST = NESTED_SELECTOR_START + "[^;{}#35]*{#35{\\{[^}]*\\}}*[^;{}#35]*}*"
NESTED_SELECTOR_TO_COMMA = [NESTED_SELECTOR_LIST + "{?=,[#9#32]*$}",
                            NESTED_SELECTOR_LIST + "{?=,[#9#32]*/[/*]}"]
# ... or up to the end of the line (but for a comment) when the line cannot be a declaration:
# a selector whose next part (after a blank, a combinator or nothing) is on the next line. It
# starts with a character no property name starts with ("&", ".", ":", a combinator, "[",
# "%", "#" but not "#{", "*" but not the "*zoom" hack), or it is a type selector followed by
# a blank and more, with no ":" at all: a word alone is a property name being typed ("col"
# before its ":"), and a last declaration without its ";" ("color:red" before the "}") stays
# one. No "<" either: an island or the end of the style block may follow on the line.
_SEL_REST = "[^;{}<#35]*{#35{\\{[^}]*\\}}*[^;{}<#35]*}*"
_SEL_TYPE = ("[a-z_][a-z0-9_\\-]*[#9#32]+[^;{}:<#9#32]"
             "[^;{}:<#35]*{#35{\\{[^}]*\\}}*[^;{}:<#35]*}*")
NESTED_SELECTOR_TO_LINE_END = [
    start + end
    for end in ["{?=[#9#32]*$}", "{?=[#9#32]*/[/*]}"]
    for start in ["[&\\.:>+~%\\[]" + _SEL_REST, "#35{?!\\{}" + _SEL_REST,
                  "\\*{?![a-z_\\-]}" + _SEL_REST, _SEL_TYPE]]


def declaration_start_rules(s, st):
    """A name followed by ":" and a blank starts a declaration, never a selector (which writes
    "a:hover"), and so does a custom property's name and its ":": tried before the selectors
    above, so "--x: a," at a line end is no list of selectors."""
    s.rule(st, IDENT_CSS + "{?=[#9#32]*:[#9#32]}", "scssafterproperty", "tcssproperty")
    s.rule(st, "\\-\\-[a-z0-9_\\-]*{?=[#9#32]*:}", "scssafterproperty", "tcssvariable")


def declare_css(s):
    for st in CSS_STATES:
        s.state(st)


def css_value_rules(s, st, end_state, block_state, preprocessor=False, url_state=None,
                    end_directive=None, block_directive=None):
    """Rules shared by declaration values and at-rule preludes. With url_state, "url(...)" is
    read in that state (pushed, so it returns to st) and an island can stand inside it. The
    directives go with the ";" and "}" that leave st."""
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, "[,/()+*>~=%:]", st, "tcsssymbol")
    s.rule(st, IDENT_CSS, st, "tcssvalue")
    s.rule(st, "[a-z_\\-][a-z0-9_\\-]*{?=\\(}", st, "tcssfunction")
    if url_state:
        s.rule(st, "url\\({?=[^)]*\\)}", url_state, "turl", "SaveState")
    else:
        s.rule(st, "url\\([^)]*\\)", st, "turl")
    s.literals(st, words("css-colors.txt"), st, "tcsscolor")
    s.rule(st, "[0-9]+[a-z%]*", st, "tcssinteger")
    s.rule(st, "[0-9]*\\.[0-9]+[a-z%]*", st, "tcssfloat")
    s.rule(st, "[0-9]+\\.[0-9]+[a-z%]*", st, "tcssfloat")
    s.rule(st, "\\-[0-9]+[a-z%]*", st, "tcssinteger")
    s.rule(st, "\\-[0-9]*\\.[0-9]+[a-z%]*", st, "tcssfloat")
    s.rule(st, "\\#[0-9a-f]+", st, "tcsscolor")
    s.rule(st, "\\!", st, "tcsssymbol")
    s.rule(st, "\\![#9#32]*important", st, "tcssimportant")
    s.rule(st, ";", end_state, "tcsssymbol", end_directive)
    s.rule(st, "\\}", block_state, "tcssbracket", block_directive)


def nested_selector_rules(s, leave=None):
    """The rest of a selector met among declarations, up to the "{" of its block: a selector
    list may go on over lines. A ";" or "}" before the "{" ends it as a declaration would
    (with leave, the directive that takes back what its start kept)."""
    s.section("selectors among declarations")
    st = "scssnestsel"
    s.rule(st, ".", st, "tcssselector")
    s.rule(st, "[^{};,/\"'<#35#9#32]+", st, "tcssselector")
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, ",", st, "tcsssymbol")
    s.rule(st, "\"[^\"]*\"", st, "tcssselector")
    s.rule(st, "'[^']*'", st, "tcssselector")
    s.rule(st, "/\\*[^*]*\\*/", st, "tcsscomment")
    s.rule(st, CSS_INTERP, st, "tcssvariable")
    s.rule(st, "\\{", "scssstyle", "tcssbracket")
    s.rule(st, ";", "scssstyle", "tcsssymbol", leave)
    s.rule(st, "\\}", "scssstyle", "tcssbracket", leave)


def rules_css(s, island_close=None):
    """Plain CSS: selectors in scss, declarations in scssstyle. island_close is the state that
    "</style" returns to when the style sheet sits inside markup.

    Rules nest: every block of declarations keeps the state it returns to on the saved-state
    stack, and its "}" takes it back. A rule's "{" keeps the selectors' state; a nested rule's
    selector keeps the declarations' state before it is read (in scssnestsel) up to its "{";
    an at-rule that holds declarations (@font-face) keeps the selectors' state at its name."""
    props = words("css-properties.txt")
    s.section("selectors")
    s.rule("scss", ".", "scss", "tcssselector")
    s.rule("scss", "[^{},@/\"'<#9#32;]+", "scss", "tcssselector")
    s.rule("scss", WS, "scss", "twhitespace")
    s.rule("scss", ",", "scss", "tcsssymbol")
    s.rule("scss", ";", "scss", "tcsssymbol")
    s.rule("scss", "\\{", "scssstyle", "tcssbracket", "SaveState")
    s.rule("scss", "\\}", "scss", "tcssbracket")
    s.rule("scss", "\"", "scssseldq", "tcssstring")
    s.rule("scss", "'", "scssselsq", "tcssstring")
    s.rule("scss", "/\\*", "scsscomment", "tcsscomment")
    s.rule("scss", "@[a-z_\\-][a-z0-9_\\-]*", "scssatrule", "tcssembedrules")
    for w in ["font-face", "page", "counter-style", "property", "font-feature-values",
              "viewport", "font-palette-values"]:
        s.rule("scss", "@%s{?![a-z0-9_\\-]}" % w, "scssatdecl", "tcssembedrules", "SaveState")
    for w in ["import", "charset", "namespace"]:
        s.rule("scss", "@%s{?![a-z0-9_\\-]}" % w, "scssoneline", s_one_line(s))
    s.rule("scss", "<\\!--", "scss", "tcsscomment")
    s.rule("scss", "-->", "scss", "tcsscomment")

    s.section("at-rule preludes")
    for st, brace, leave in [("scssatrule", "scss", None), ("scssatdecl", "scssstyle",
                                                           "LoadState")]:
        css_value_rules(s, st, "scss", "scss", url_state="scssurl", end_directive=leave,
                        block_directive=leave)
        s.rule(st, "\"", st, "tcssstring")
        s.rule(st, "\"[^\"]*\"", st, "tcssstring")
        s.rule(st, "'[^']*'", st, "tcssstring")
        s.rule(st, "/\\*[^*]*\\*/", st, "tcsscomment")
        s.rule(st, "\\{", brace, "tcssbracket")
    s.rule("scssoneline", ".", "scssoneline", s_one_line(s))
    s.rule("scssoneline", "[^;<{]+", "scssoneline", s_one_line(s))
    s.rule("scssoneline", ";", "scss", "tcsssymbol")

    s.section("declarations")
    s.rule("scssstyle", ".", "scssstyle", "tcsssymbol")
    s.rule("scssstyle", WS, "scssstyle", "twhitespace")
    s.rule("scssstyle", IDENT_CSS, "scssafterproperty", "tcssproperty")
    s.rule("scssstyle", "\\-\\-[a-z0-9_\\-]*", "scssafterproperty", "tcssvariable")
    s.rule("scssstyle", "[*_][a-z\\-]+", "scssafterproperty", "tcssproperty")
    s.rule("scssstyle", ";", "scssstyle", "tcsssymbol")
    s.rule("scssstyle", "\\{", "scssstyle", "tcssbracket", "SaveState")
    s.rule("scssstyle", "\\}", "scss", "tcssbracket", "LoadState")
    s.rule("scssstyle", NESTED_SELECTOR_TO_BLOCK, "scssnestsel", "tcssselector", "SaveState")
    for pattern in NESTED_SELECTOR_TO_LINE_END + NESTED_SELECTOR_TO_COMMA:
        s.rule("scssstyle", pattern, "scssnestsel", "tcssselector", "SaveState")
    s.rule("scssstyle", "@[a-z_\\-][a-z0-9_\\-]*{?=[^;{}]*\\{}", "scssnestsel", "tcssembedrules",
           "SaveState")
    declaration_start_rules(s, "scssstyle")
    s.rule("scssstyle", "/\\*", "scssstylecomment", "tcsscomment")
    s.css_properties("scssstyle", "scssafterproperty", "tcssresword", props)
    s.rule("scssafterproperty", WS, "scssafterproperty", "twhitespace")
    s.rule("scssafterproperty", ":", "scssvalue", "tcsssymbol")
    s.rule("scssafterproperty", ";", "scssstyle", "tcsssymbol")
    s.rule("scssafterproperty", "\\{", "scssstyle", "tcssbracket", "SaveState")
    s.rule("scssafterproperty", "\\}", "scss", "tcssbracket", "LoadState")
    s.rule("scssafterproperty", "/\\*", "scssstylecomment", "tcsscomment")

    nested_selector_rules(s, "LoadState")

    s.section("values")
    css_value_rules(s, "scssvalue", "scssstyle", "scss", url_state="scssurl",
                    block_directive="LoadState")
    s.rule("scssvalue", "\"", "scssdq", "tcssstring")
    s.rule("scssvalue", "'", "scsssq", "tcssstring")
    s.rule("scssvalue", "/\\*", "scssvaluecomment", "tcsscomment")

    s.section("url(...)")
    s.rule("scssurl", ".", "scssurl", "turl")
    s.rule("scssurl", "[^)<{]+", "scssurl", "turl")
    s.rule("scssurl", "\\)", "scssvalue", "turl", "LoadState")

    s.section("style-sheet strings and comments")
    for st, q, back in [("scssdq", "\"", "scssvalue"), ("scsssq", "'", "scssvalue"),
                        ("scssseldq", "\"", "scss"), ("scssselsq", "'", "scss")]:
        s.rule(st, ".", st, "tcssstring")
        s.rule(st, "[^%s\\\\<{]+" % q, st, "tcssstring")
        s.rule(st, "\\\\.", st, "tcssstring")
        s.rule(st, q, back, "tcssstring")
        s.rule(st, "$", back, "tcssstring")
    for st, back in [("scsscomment", "scss"), ("scssstylecomment", "scssstyle"),
                     ("scssvaluecomment", "scssvalue")]:
        s.rule(st, ".", st, "tcsscomment")
        s.rule(st, "[^*<{]+", st, "tcsscomment")
        s.rule(st, "\\*/", back, "tcsscomment")

    if island_close:
        s.section("end of the style block")
        for st in CSS_STATES:
            s.rule(st, "</{?=style[^a-z0-9_:\\-]}", "sstyleclosename", "thtmlstyle")


def s_one_line(s):
    return "tcssOneLineRule" if any(t == "tcssOneLineRule" for t, _ in s.tokens) \
        else "tcssonelinerule"


# ---------------------------------------------------------------- Less and Sass (SCSS)

PRE_STATES = ["scssstyle", "scssafterproperty", "scssvalue", "scsscomment", "scsslinecomment",
              "scssvaluecomment", "scssdq", "scsssq", "scssnestsel"]


def declare_css_preprocessor(s):
    for st in PRE_STATES:
        s.state(st)


def rules_css_preprocessor(s, dialect):
    """One state for selectors and declarations alike, since blocks nest: a run of text that
    reaches a "{" on its line is a selector, anything else starts a declaration."""
    props = words("css-properties.txt")
    var = "\\$[a-z_\\-][a-z0-9_\\-]*" if dialect == "scss" else "@[a-z_\\-][a-z0-9_\\-]*"
    st = "scssstyle"
    s.section("selectors and declarations")
    s.rule(st, ".", st, "tcssselector")
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, IDENT_CSS, "scssafterproperty", "tcssproperty")
    s.rule(st, "\\-\\-[a-z0-9_\\-]*", "scssafterproperty", "tcssvariable")
    s.rule(st, NESTED_SELECTOR_TO_BLOCK, st, "tcssselector")
    for pattern in NESTED_SELECTOR_TO_LINE_END + NESTED_SELECTOR_TO_COMMA:
        s.rule(st, pattern, "scssnestsel", "tcssselector")
    declaration_start_rules(s, st)
    s.rule(st, "[,;]", st, "tcsssymbol")
    s.rule(st, "\\{", st, "tcssbracket")
    s.rule(st, "\\}", st, "tcssbracket")
    s.rule(st, "@[a-z_\\-][a-z0-9_\\-]*", "scssvalue", "tcssembedrules")
    for w in ["import", "charset", "namespace", "use", "forward"]:
        s.rule(st, "@%s{?![a-z0-9_\\-]}" % w, "scssvalue", "tcssonelinerule")
    if dialect == "scss":
        s.rule(st, var, "scssafterproperty", "tcssvariable")
        s.rule(st, "%[a-z_\\-][a-z0-9_\\-]*", st, "tcssselector")
    else:
        s.rule(st, "@[a-z_\\-][a-z0-9_\\-]*{?=[#9#32]*:}", "scssafterproperty", "tcssvariable")
        s.rule(st, "@\\{[a-z0-9_\\-]*\\}", st, "tcssvariable")
        s.rule(st, "[\\.#35][a-z_\\-][a-z0-9_\\-]*{?=[#9#32]*\\(}", "scssvalue", "tcssfunction")
    s.rule(st, "#35\\{[^}]*\\}", st, "tcssvariable")
    s.rule(st, "/\\*", "scsscomment", "tcsscomment")
    s.rule(st, "//", "scsslinecomment", "tcsscomment")
    s.css_properties(st, "scssafterproperty", "tcssresword", props)

    nested_selector_rules(s)
    s.rule("scssnestsel", "//.*", "scssnestsel", "tcsscomment")

    s.rule("scssafterproperty", WS, "scssafterproperty", "twhitespace")
    s.rule("scssafterproperty", ":", "scssvalue", "tcsssymbol")
    s.rule("scssafterproperty", "[;,]", st, "tcsssymbol")
    s.rule("scssafterproperty", "\\{", st, "tcssbracket")
    s.rule("scssafterproperty", "\\}", st, "tcssbracket")
    s.rule("scssafterproperty", "/\\*", "scsscomment", "tcsscomment")

    s.section("values")
    css_value_rules(s, "scssvalue", st, st, preprocessor=True)
    s.rule("scssvalue", "\\{", st, "tcssbracket")
    s.rule("scssvalue", "[\\-+*/%<>=\\!&|]", "scssvalue", "tcsssymbol")
    s.rule("scssvalue", "\\![#9#32]*important", "scssvalue", "tcssimportant")
    s.rule("scssvalue", "\\![#9#32]*default", "scssvalue", "tcssimportant")
    s.rule("scssvalue", "\\![#9#32]*global", "scssvalue", "tcssimportant")
    s.rule("scssvalue", "\\#[0-9a-f]+", "scssvalue", "tcsscolor")
    s.rule("scssvalue", var, "scssvalue", "tcssvariable")
    s.rule("scssvalue", "#35\\{[^}]*\\}", "scssvalue", "tcssvariable")
    if dialect == "less":
        s.rule("scssvalue", "@\\{[a-z0-9_\\-]*\\}", "scssvalue", "tcssvariable")
        s.rule("scssvalue", "~\"", "scssdq", "tcssstring")
        s.rule("scssvalue", "~'", "scsssq", "tcssstring")
    s.rule("scssvalue", "\"", "scssdq", "tcssstring")
    s.rule("scssvalue", "'", "scsssq", "tcssstring")
    s.rule("scssvalue", "/\\*", "scssvaluecomment", "tcsscomment")
    s.rule("scssvalue", "//", "scsslinecomment", "tcsscomment")
    s.rule("scssvalue", "url\\([^)]*\\)", "scssvalue", "turl")

    s.section("strings and comments")
    for sst, q in [("scssdq", "\""), ("scsssq", "'")]:
        s.rule(sst, ".", sst, "tcssstring")
        s.rule(sst, "[^%s\\\\#35]+" % q, sst, "tcssstring")
        s.rule(sst, "\\\\.", sst, "tcssstring")
        s.rule(sst, "#35\\{[^}]*\\}", sst, "tcssvariable")
        s.rule(sst, q, "scssvalue", "tcssstring")
    for sst, back in [("scsscomment", st), ("scssvaluecomment", "scssvalue")]:
        s.rule(sst, ".", sst, "tcsscomment")
        s.rule(sst, "[^*]+", sst, "tcsscomment")
        s.rule(sst, "\\*/", back, "tcsscomment")
    s.rule("scsslinecomment", ".+", "scsslinecomment", "tcsscomment")
    s.rule("scsslinecomment", "$", st, "tcsscomment")


# ---------------------------------------------------------------- JavaScript

JS_NAME = "[a-zA-Z_$#L][a-zA-Z0-9_$#L]*"


def js_states(jsx=False):
    out = ["sjs", "sjsdiv", "sjsdq", "sjssq", "sjscomment", "sjslinecomment", "sjstemplate",
           "sjstexprstart", "sjstexpr", "sjstexprdiv", "sjstexprdq", "sjstexprsq",
           "sjstexprcomment", "sjsregex", "sjsregexclass", "sjstexprregex",
           "sjstexprregexclass", "sjstexprtemplate"]
    if jsx:
        out += ["sjsxtag", "sjsxattrs", "sjsxdq", "sjsxsq", "sjsxtext", "sjsxendtag"]
    return out


def js_text_states(jsx=False):
    """The script states in which any text may come next: all but the one between the "$" and
    the "{" of "${", where the "{" always follows and belongs to the script. Islands and the
    end of the script block are looked for in these."""
    return [st for st in js_states(jsx) if st != "sjstexprstart"]


def declare_js(s, jsx=False):
    for st in js_states(jsx):
        s.state(st, case_sensitive=True)


def js_code(s, st, operand_state, expr_state, regex_state, template_state, jsx):
    """Rules of JavaScript code in state st. After an operand the code goes on in
    operand_state (where "/" divides); elsewhere in expr_state (where "/" starts a regular
    expression read in regex_state, when st is expr_state). A template literal is read in
    template_state."""
    kw = words("js-keywords.txt")
    operand_words = words("js-operand-words.txt")
    s.rule(st, WS, st, "twhitespace")
    # A run of operator characters stops before "<?" and "<%", where an island opens.
    s.rule(st, "{[\\-+*%=>\\!&|^~?:]|<{?![?%]}}+", expr_state, "tjssymbol")
    # After "x++" or "x--" an operand has ended: a "/" divides.
    s.rule(st, "\\+\\+", operand_state, "tjssymbol")
    s.rule(st, "\\-\\-", operand_state, "tjssymbol")
    s.rule(st, "[.]", expr_state, "tjssymbol")
    s.rule(st, "\\.\\.\\.", expr_state, "tjssymbol")
    s.rule(st, "[,;]", expr_state, "tjssymbol")
    s.rule(st, "/", expr_state, "tjssymbol")
    s.rule(st, "/=", expr_state, "tjssymbol")
    s.rule(st, "[(\\[]", expr_state, "tjssymbol2")
    s.rule(st, "[)\\]]", operand_state, "tjssymbol2")
    s.rule(st, JS_NAME, operand_state, "tjsident")
    s.rule(st, "\\#" + JS_NAME, operand_state, "tjsident")
    s.literals(st, kw, expr_state, "tjsresword")
    s.literals(st, operand_words, operand_state, "tjsresword")
    s.rule(st, "[0-9][0-9_]*", operand_state, "tjsinteger")
    s.rule(st, "[0-9][0-9_]*n", operand_state, "tjsinteger")
    s.rule(st, "0[xX][0-9a-fA-F_]+n*", operand_state, "tjsinteger")
    s.rule(st, "0[bB][01_]+n*", operand_state, "tjsinteger")
    s.rule(st, "0[oO][0-7_]+n*", operand_state, "tjsinteger")
    s.rule(st, "[0-9][0-9_]*\\.[0-9_]*", operand_state, "tjsfloat")
    s.rule(st, "[0-9][0-9_]*[eE][\\-+]*[0-9]+", operand_state, "tjsfloat")
    s.rule(st, "[0-9][0-9_]*\\.[0-9_]*[eE][\\-+]*[0-9]+", operand_state, "tjsfloat")
    s.rule(st, "\\.[0-9][0-9_]*", operand_state, "tjsfloat")
    s.rule(st, "\\.[0-9][0-9_]*[eE][\\-+]*[0-9]+", operand_state, "tjsfloat")
    if st == expr_state:
        # A "/" where an operand may start opens a regular expression when the line holds its
        # end; the expression is read in a state of its own so that an island can stand in it.
        s.rule(st, "/{?={{\\\\.}|{\\[{{\\\\.}|[^\\]\\\\]}*\\]}|[^/\\\\\\[]}+/}",
               regex_state, "tjsstring")
    s.rule(st, "`", template_state, "tjsstring")


def rules_js(s, island=False, jsx=False):
    """island: the script sits inside markup and ends at "</script"."""
    s.section("script code")
    for st in ["sjs", "sjsdiv"]:
        js_code(s, st, "sjsdiv", "sjs", "sjsregex", "sjstemplate", jsx=jsx)
        s.rule(st, "\\{", "sjs", "tjssymbol2")
        s.rule(st, "\\}", "sjs", "tjssymbol2")
        s.rule(st, "\"", "sjsdq", "tjsstring")
        s.rule(st, "'", "sjssq", "tjsstring")
        s.rule(st, "/\\*", "sjscomment", "tjscomment")
        s.rule(st, "//", "sjslinecomment", "tjscomment")
    # Code inside "${...}" of a template and inside JSX braces: every brace is kept on the
    # saved-state stack so that the brace that closes the embedding is found. As outside, "/"
    # divides after an operand (sjstexprdiv) and starts a regular expression elsewhere.
    s.section("nested script code")
    for st in ["sjstexpr", "sjstexprdiv"]:
        js_code(s, st, "sjstexprdiv", "sjstexpr", "sjstexprregex", "sjstexprtemplate", jsx=jsx)
        s.rule(st, "\\{", st, "tjssymbol2", "SaveState")
        s.rule(st, "\\}", st, "tjssymbol2", "LoadState")
        s.rule(st, "\"", "sjstexprdq", "tjsstring")
        s.rule(st, "'", "sjstexprsq", "tjsstring")
        s.rule(st, "/\\*", "sjstexprcomment", "tjscomment")
        s.rule(st, "//.*", st, "tjscomment")

    s.section("script strings and comments")
    for sst, q, back in [("sjsdq", "\"", "sjsdiv"), ("sjssq", "'", "sjsdiv"),
                         ("sjstexprdq", "\"", "sjstexprdiv"),
                         ("sjstexprsq", "'", "sjstexprdiv")]:
        s.rule(sst, ".", sst, "tjsstring")
        s.rule(sst, "[^%s\\\\<{]+" % q, sst, "tjsstring")
        s.rule(sst, "\\\\.", sst, "tjsstring")
        s.rule(sst, "\\\\$", sst, "tjsstring")
        s.rule(sst, q, back, "tjsstring")
        s.rule(sst, "$", back, "tjsstring")
    # A template literal is an operand: a "/" after it divides. One that stands in code of a
    # template's "${...}" is read in a state of its own so that it goes back there.
    for tst, back in [("sjstemplate", "sjsdiv"), ("sjstexprtemplate", "sjstexprdiv")]:
        s.rule(tst, ".", tst, "tjsstring")
        s.rule(tst, "[^`\\\\$<{]+", tst, "tjsstring")
        s.rule(tst, "\\\\.", tst, "tjsstring")
        s.rule(tst, "`", back, "tjsstring")
        # "${" is two tokens: the "{" is a brace like every other one of the code, so that the
        # bracket matching pairs it with the "}" that ends the expression. The "$" keeps the
        # template on the saved-state stack; the "{" after it only enters the code.
        s.rule(tst, "\\${?=\\{}", "sjstexprstart", "tjssymbol", "SaveState")
    s.rule("sjstexprstart", "\\{", "sjstexpr", "tjssymbol2")
    # A regular expression, and a character class in it (where "/" ends nothing and braces
    # and brackets are characters), each in a state of its own: every run stops at "<" and
    # "{", where an island may open.
    for rst, cst, operand, expr in [("sjsregex", "sjsregexclass", "sjsdiv", "sjs"),
                                    ("sjstexprregex", "sjstexprregexclass", "sjstexprdiv",
                                     "sjstexpr")]:
        s.rule(rst, ".", rst, "tjsstring")
        s.rule(rst, "[^/\\\\\\[<{]+", rst, "tjsstring")
        s.rule(rst, "\\\\.", rst, "tjsstring")
        s.rule(rst, "\\[", cst, "tjsstring")
        s.rule(rst, "/[a-zA-Z]*", operand, "tjsstring")
        s.rule(rst, "$", expr, "tjsstring")
        s.rule(cst, ".", cst, "tjsstring")
        s.rule(cst, "[^\\]\\\\<{]+", cst, "tjsstring")
        s.rule(cst, "\\\\.", cst, "tjsstring")
        s.rule(cst, "\\]", rst, "tjsstring")
        s.rule(cst, "$", expr, "tjsstring")
    for sst, back in [("sjscomment", "sjs"), ("sjstexprcomment", "sjstexpr")]:
        s.rule(sst, ".", sst, "tjscomment")
        s.rule(sst, "[^*<{]+", sst, "tjscomment")
        s.rule(sst, "\\*/", back, "tjscomment")
    s.rule("sjslinecomment", ".", "sjslinecomment", "tjscomment")
    s.rule("sjslinecomment", "[^<{]+", "sjslinecomment", "tjscomment")
    s.rule("sjslinecomment", "$", "sjs", "tjscomment")
    if not island:
        # A file run as a program starts with "#!" and the interpreter's path; "#!" can stand
        # nowhere else in a script.
        s.rule("sjs", "^#35\\!.*", "sjs", "tjscomment")

    if jsx:
        s.section("JSX elements")
        # "<" starts an element only where the look-ahead finds a whole tag; the tag's own
        # end then decides (through the same look-ahead) whether the element is finished.
        for st in ["sjs", "sjstexpr"]:
            s.rule(st, "<", "sjsxtag", "tsymbol", "Lookahead:Jsx")
        s.rule("sjsxtag", WS, "sjsxtag", "twhitespace")
        s.rule("sjsxtag", "/", "sjsxtag", "tsymbol")
        s.rule("sjsxtag", "[a-zA-Z_$][a-zA-Z0-9_$:\\.\\-]*", "sjsxattrs", "tresword")
        s.rule("sjsxattrs", WS, "sjsxattrs", "twhitespace")
        s.rule("sjsxattrs", "[a-zA-Z_$][a-zA-Z0-9_$:\\.\\-]*", "sjsxattrs", "tident")
        s.rule("sjsxattrs", "=", "sjsxattrs", "tsymbol")
        s.rule("sjsxattrs", "\"", "sjsxdq", "tstring")
        s.rule("sjsxattrs", "'", "sjsxsq", "tstring")
        s.rule("sjsxattrs", "\\{", "sjstexpr", "tjssymbol2", "SaveState")
        s.rule("sjsxattrs", "/", "sjsxattrs", "tsymbol")
        s.rule("sjsxattrs", ">", "sjsxtext", "tsymbol")
        s.rule("sjsxattrs", ">", "sjs", "tsymbol", "Lookahead:JsxEnded")
        s.rule("sjsxattrs", "/>", "sjs", "tsymbol", "Lookahead:JsxEnded")
        for sst, q in [("sjsxdq", "\""), ("sjsxsq", "'")]:
            s.rule(sst, ".", sst, "tstring")
            s.rule(sst, "[^%s]+" % q, sst, "tstring")
            s.rule(sst, q, "sjsxattrs", "tstring")
        s.rule("sjsxtext", ".", "sjsxtext", "tjshtmlinjs")
        s.rule("sjsxtext", "[^<{]+", "sjsxtext", "tjshtmlinjs")
        s.rule("sjsxtext", "&[#35a-zA-Z0-9]+;", "sjsxtext", "tentity")
        s.rule("sjsxtext", "\\{", "sjstexpr", "tjssymbol2", "SaveState")
        s.rule("sjsxtext", "<", "sjsxtag", "tsymbol", "Lookahead:Jsx")
        # The closing tag of an element the rules read is always met in the element's text. One
        # met in code closes an element whose opening tag was not taken for one (it goes on
        # past the line end, where the look-ahead does not read): it is coloured as a tag, and
        # its ">" takes back the state its "</" saved, never one the code around it saved.
        for st in ["sjs", "sjstexpr"]:
            s.rule(st, "</{?=[a-zA-Z][a-zA-Z0-9_$\\-]*>}", "sjsxendtag", "tsymbol", "SaveState")
        s.rule("sjsxendtag", "[a-zA-Z][a-zA-Z0-9_$\\-]*", "sjsxendtag", "tresword")
        s.rule("sjsxendtag", ">", "sjs", "tsymbol", "LoadState")

    if island:
        s.section("end of the script block")
        for st in js_text_states(jsx):
            s.rule(st, "</script[#9#32]*>", "shtml", "thtmlscript")


# ---------------------------------------------------------------- PHP

PHP_STATES = ["sphp", "sphpmember", "sphpstatic", "sphpdq", "sphpsq", "sphpbt", "sphpcomment",
              "sphplinecomment", "sphpheredoc", "sphpnowdoc", "sphphalt", "sphphalted"]

PHP_SOFT_WORDS = ["bool", "false", "float", "from", "int", "iterable", "mixed", "never", "null",
                  "object", "parent", "self", "string", "true", "void"]
# Every character from U+0080 up may be part of a PHP name: the classes are written as "not
# one of the ASCII characters a name cannot hold", which admits all of them.
PHP_START = "[^#0-#64#91-#94#96#123-#127]"
PHP_CONT = "[^#0-#47#58-#64#91-#94#96#123-#127]"
PHP_LABEL = PHP_START + PHP_CONT + "*"
PHP_NAME = "[^#0-#64#91#93#94#96#123-#127][^#0-#47#58-#64#91#93#94#96#123-#127]*"  # with "\\"
PHP_VAR = "\\$" + PHP_LABEL
PHP_DIGITS = "[0-9]+{_[0-9]+}*"
# "{$...}" and "${...}" in a string, up to the brace that closes them: quoted keys may hold
# braces.
PHP_INTERP = "{{'[^']*'}|{\"[^\"]*\"}|[^}'\"]}*\\}"


def declare_php(s):
    for st in PHP_STATES:
        s.state(st, case_sensitive=(st in ("sphpheredoc", "sphpnowdoc")))


def rules_php(s, back_state):
    """PHP code. back_state is only the nominal target of "?>": the state is taken back from
    the saved-state stack that "<?php" filled."""
    st = "sphp"
    kw = words("php-keywords.txt") + PHP_SOFT_WORDS
    s.section("PHP code")
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, "[\\-+*%=<>\\!&|^~\\.:@]+", st, "tphpsymbol")
    s.rule(st, "[{}()\\[\\];,?/]", st, "tphpsymbol")
    s.rule(st, "->", "sphpmember", "tphpsymbol")
    s.rule(st, "\\?->", "sphpmember", "tphpsymbol")
    s.rule(st, "::", "sphpstatic", "tphpsymbol")
    s.rule(st, "\\$", st, "tphpsymbol")
    s.rule(st, PHP_NAME, st, "tphpident")
    s.literals(st, kw, st, "tphpresword")
    s.rule(st, "\\$+" + PHP_LABEL, st, "tphpvar")
    # Numbers: a "_" stands only between two digits, in every part of a number ("1_000",
    # "0x1_FF", "1_0.5_0e1_0"); a "_" anywhere else starts a name, as PHP reads it.
    for kind, digits in [("", "0-9"), ("0x", "0-9a-f"), ("0b", "01"), ("0o", "0-7")]:
        s.rule(st, "%s[%s]+{_[%s]+}*" % (kind, digits, digits), st, "tphpinteger")
    # A point may have no digits after it ("1.", "1.e3"): that is a rule of its own, since an
    # optional group of digits with separators ("{[0-9]+{_[0-9]+}*}*") tries every split of a
    # long fraction ("0.00026458333333") before the exponent rule gives up.
    exponent = "e[\\-+]*" + PHP_DIGITS
    for number in [PHP_DIGITS + "\\.", PHP_DIGITS + "\\." + PHP_DIGITS,
                   PHP_DIGITS + exponent, PHP_DIGITS + "\\." + exponent,
                   PHP_DIGITS + "\\." + PHP_DIGITS + exponent, "\\." + PHP_DIGITS,
                   "\\." + PHP_DIGITS + exponent]:
        s.rule(st, number, st, "tphpfloat")
    s.rule(st, "'", "sphpsq", "tphpstring")
    s.rule(st, "\"", "sphpdq", "tphpstring")
    s.rule(st, "`", "sphpbt", "tphpstring")
    s.rule(st, "/\\*", "sphpcomment", "tphpcomment")
    s.rule(st, "//", "sphplinecomment", "tphpcomment")
    s.rule(st, "\\#", "sphplinecomment", "tphpcomment")
    # "#[" opens an attribute: the "#" is a token of its own, so that the "[" is a bracket
    # like any other and pairs with the "]" that closes the attribute.
    s.rule(st, "\\#{?=\\[}", st, "tphpsymbol")
    s.rule(st, "<<<[#9#32]*{%s}" % PHP_LABEL, "sphpheredoc", "tphpstring", "Heredoc")
    s.rule(st, "<<<[#9#32]*\"{%s}\"" % PHP_LABEL, "sphpheredoc", "tphpstring", "Heredoc")
    s.rule(st, "<<<[#9#32]*'{%s}'" % PHP_LABEL, "sphpnowdoc", "tphpstring", "Heredoc")
    s.rule(st, "\\?>", back_state, "tphptag", "LoadState")
    # What follows "__halt_compiler();" is data, not code, to the end of the file.
    s.literals(st, ["__halt_compiler"], "sphphalt", "tphpresword")
    s.rule("sphphalt", ".", st, "tphpsymbol")
    s.rule("sphphalt", WS, "sphphalt", "twhitespace")
    s.rule("sphphalt", "[()]", "sphphalt", "tphpsymbol")
    s.rule("sphphalt", ";", "sphphalted", "tphpsymbol")
    s.rule("sphphalt", "\\?>", "sphphalted", "tphptag")
    s.rule("sphphalted", ".+", "sphphalted", "tnone")

    s.section("after -> and ?-> (sphpmember) and after :: (sphpstatic)")
    for m in ["sphpmember", "sphpstatic"]:
        s.rule(m, ".", st, "tphpsymbol")
        s.rule(m, WS, m, "twhitespace")
        s.rule(m, PHP_LABEL, st, "tphpident")
        # the bare "$" first: within one first character the later rule is tried first
        s.rule(m, "\\$", st, "tphpsymbol")
        s.rule(m, PHP_VAR, st, "tphpvar")
        s.rule(m, "[{}()\\[\\];,?]", st, "tphpsymbol")
        s.rule(m, "/\\*", "sphpcomment", "tphpcomment")
        s.rule(m, "//", "sphplinecomment", "tphpcomment")
        s.rule(m, "\\#", "sphplinecomment", "tphpcomment")
        s.rule(m, "\\?>", back_state, "tphptag", "LoadState")
    # "Foo::class" names the class; "$o->class" is a property like any other.
    s.literals("sphpstatic", ["class"], st, "tphpresword")

    s.section("PHP strings")
    s.rule("sphpsq", ".", "sphpsq", "tphpstring")
    s.rule("sphpsq", "[^'\\\\]+", "sphpsq", "tphpstring")
    s.rule("sphpsq", "\\\\.", "sphpsq", "tphpstring")
    s.rule("sphpsq", "'", st, "tphpstring")
    for sst, q in [("sphpdq", "\""), ("sphpbt", "`"), ("sphpheredoc", None)]:
        s.rule(sst, ".", sst, "tphpstring")
        s.rule(sst, "[^%s\\\\$\\{]+" % (q or ""), sst, "tphpstring")
        s.rule(sst, "\\\\.", sst, "tphpstring")
        s.rule(sst, PHP_VAR, sst, "tphpstringvar")
        s.rule(sst, PHP_VAR + "->" + PHP_LABEL, sst, "tphpstringvar")
        s.rule(sst, PHP_VAR + "\\[[^\\]]*\\]", sst, "tphpstringvar")
        s.rule(sst, "\\{\\$" + PHP_INTERP, sst, "tphpstringvar")
        s.rule(sst, "\\$\\{" + PHP_INTERP, sst, "tphpstringvar")
        if q:
            s.rule(sst, q, st, "tphpstring")
    s.rule("sphpnowdoc", ".+", "sphpnowdoc", "tphpstring")

    s.section("PHP comments")
    s.rule("sphpcomment", ".", "sphpcomment", "tphpcomment")
    s.rule("sphpcomment", "[^*]+", "sphpcomment", "tphpcomment")
    s.rule("sphpcomment", "\\*/", st, "tphpcomment")
    s.rule("sphplinecomment", ".", "sphplinecomment", "tphpcomment")
    s.rule("sphplinecomment", "[^?]+", "sphplinecomment", "tphpcomment")
    s.rule("sphplinecomment", "\\?>", back_state, "tphptag", "LoadState")
    s.rule("sphplinecomment", "$", st, "tphpcomment")


def php_openers(s, states):
    """"<?php", "<?=" and short "<?" open PHP from any of the given states; "?>" returns to
    the state the island was opened from."""
    s.section("PHP islands")
    for st in states:
        s.rule(st, "<\\?{?![xX]}", "sphp", "tphptag", "SaveState")
        s.rule(st, "<\\?[pP][hH][pP]", "sphp", "tphptag", "SaveState")
        s.rule(st, "<\\?=", "sphp", "tphptag", "SaveState")
