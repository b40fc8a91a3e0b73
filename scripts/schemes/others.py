"""Rule files of the languages outside the PHP, HTML, CSS and JavaScript family."""
from schemebuilder import Scheme, words
import web

WS = web.WS


# ---------------------------------------------------------------- template islands

class SmartyIsland:
    """Smarty tags: "{" directly followed by something other than a blank opens a tag."""
    one_line_name = "tcssOneLineRule"
    STATES = ["ssmarty", "ssmartyin", "ssmartymod", "ssmartydq", "ssmartysq", "ssmartycomment",
              "ssmartylittag", "ssmartyliteral"]

    def declare(self, s):
        for st in self.STATES:
            s.state(st)

    def tokens(self, s):
        for t, d in [("tsmstring", "Smarty String"), ("tsmscomment", "Smarty Comment"),
                     ("tsmresword1", "Smarty Reserved Word (1)"),
                     ("tsmresword2", "Smarty Reserved Word (2)"),
                     ("tsmresword3", "Smarty Qualifiers"),
                     ("tsmresword4", "Smarty Variable Modifiers"),
                     ("tsmident", "Smarty Identifier"), ("tsmvar", "Smarty Variable"),
                     ("tsmsymbol", "Smarty Symbol"), ("tsminteger", "Smarty Integer"),
                     ("tsmfloat", "Smarty Float"), ("tsmtemplate", "Smarty Template Tags")]:
            s.token(t, d)

    def rules(self, s, host_states):
        tags = words("smarty-tags.txt")
        mods = words("smarty-modifiers.txt")
        quals = ["and", "as", "by", "div", "eq", "even", "false", "ge", "gt", "gte", "is", "le",
                 "lt", "lte", "mod", "ne", "neq", "not", "null", "odd", "or", "true"]
        s.section("Smarty tags")
        for st in ["ssmarty", "ssmartyin"]:
            s.rule(st, WS, "ssmartyin", "twhitespace")
            s.rule(st, "[a-z_][a-z0-9_]*", "ssmartyin", "tsmident")
            s.rule(st, "\\$[a-z_][a-z0-9_]*", "ssmartyin", "tsmvar")
            s.rule(st, "\\$smarty\\.[a-z_][a-z0-9_\\.]*", "ssmartyin", "tsmvar")
            s.rule(st, "#35[a-z_][a-z0-9_]*#35", "ssmartyin", "tsmvar")
            s.rule(st, "[\\-+*/%=<>\\!&.,:;@?()\\[\\]]", "ssmartyin", "tsmsymbol")
            s.rule(st, "->", "ssmartyin", "tsmsymbol")
            s.rule(st, "\\|", "ssmartymod", "tsmsymbol")
            s.rule(st, "[0-9]+", "ssmartyin", "tsminteger")
            s.rule(st, "[0-9]+\\.[0-9]+", "ssmartyin", "tsmfloat")
            s.rule(st, "\"", "ssmartydq", "tsmstring")
            s.rule(st, "'", "ssmartysq", "tsmstring")
            s.rule(st, "\\}", "shtml", "tsmtemplate", "LoadState")
        s.literals("ssmarty", tags, "ssmartyin", "tsmresword1")
        s.literals("ssmartyin", quals, "ssmartyin", "tsmresword3")
        s.rule("ssmartyin", "[a-z_][a-z0-9_]*{?=[#9#32]*=[^=]}", "ssmartyin", "tsmresword2")
        s.rule("ssmartymod", "[a-z_][a-z0-9_]*", "ssmartyin", "tsmident")
        s.literals("ssmartymod", mods, "ssmartyin", "tsmresword4")
        s.rule("ssmartymod", ".", "ssmartyin", "tsmsymbol")
        s.rule("ssmartymod", "\\}", "shtml", "tsmtemplate", "LoadState")
        s.rule("ssmartydq", ".", "ssmartydq", "tsmstring")
        s.rule("ssmartydq", "[^\"\\\\$`{]+", "ssmartydq", "tsmstring")
        s.rule("ssmartydq", "\\\\.", "ssmartydq", "tsmstring")
        s.rule("ssmartydq", "\\$[a-z_][a-z0-9_]*", "ssmartydq", "tsmvar")
        s.rule("ssmartydq", "`[^`]*`", "ssmartydq", "tsmvar")
        s.rule("ssmartydq", "\\{\\$[^}]*\\}", "ssmartydq", "tsmvar")
        s.rule("ssmartydq", "\"", "ssmartyin", "tsmstring")
        s.rule("ssmartysq", ".", "ssmartysq", "tsmstring")
        s.rule("ssmartysq", "[^'\\\\]+", "ssmartysq", "tsmstring")
        s.rule("ssmartysq", "\\\\.", "ssmartysq", "tsmstring")
        s.rule("ssmartysq", "'", "ssmartyin", "tsmstring")
        s.rule("ssmartycomment", ".", "ssmartycomment", "tsmscomment")
        s.rule("ssmartycomment", "[^*]+", "ssmartycomment", "tsmscomment")
        s.rule("ssmartycomment", "\\*\\}", "shtml", "tsmscomment", "LoadState")
        s.section("Smarty tags inside markup, styles and scripts")
        for st in host_states:
            s.rule(st, "\\{{?![#0#9#10#13#32]}", "ssmarty", "tsmtemplate", "SaveState")
            s.rule(st, "\\{\\*", "ssmartycomment", "tsmscomment", "SaveState")
            s.rule(st, "\\{{?=literal\\}}", "ssmartylittag", "tsmtemplate", "SaveState")
        s.section("{literal} ... {/literal}: the text between is not template code")
        s.rule("ssmartylittag", ".", "ssmartyin", "tsmsymbol")
        s.literals("ssmartylittag", ["literal"], "ssmartylittag", "tsmresword1")
        s.rule("ssmartylittag", "\\}", "ssmartyliteral", "tsmtemplate")
        s.rule("ssmartyliteral", ".", "ssmartyliteral", "tnone")
        s.rule("ssmartyliteral", "[^{]+", "ssmartyliteral", "tnone")
        # the tag is closed by the usual rules, which take back the state {literal} saved
        s.rule("ssmartyliteral", "\\{{?=/literal\\}}", "ssmarty", "tsmtemplate")


class TwigIsland:
    one_line_name = "tcssOneLineRule"
    STATES = ["stwig", "stwigdq", "stwigsq", "stwigcomment", "stwigverbatimtag", "stwigverbatim"]

    def declare(self, s):
        for st in self.STATES:
            s.state(st)

    def tokens(self, s):
        for t, d in [("ttwstring", "Twig String"), ("ttwcomment", "Twig Comment"),
                     ("ttwresword", "Twig Reserved Word"), ("ttwident", "Twig Identifier"),
                     ("ttwbrackets", "Twig Brackets"), ("ttwsymbol", "Twig Symbol"),
                     ("ttwinteger", "Twig Integer"), ("ttwfloat", "Twig Float")]:
            s.token(t, d)

    def rules(self, s, host_states):
        st = "stwig"
        s.section("Twig tags")
        s.rule(st, WS, st, "twhitespace")
        s.rule(st, "[a-zA-Z_][a-zA-Z0-9_]*", st, "ttwident")
        s.literals(st, words("twig-keywords.txt"), st, "ttwresword")
        s.rule(st, "[\\-+*/%=<>\\!&.,:;?|~]", st, "ttwsymbol")
        s.rule(st, "[()\\[\\]{}]", st, "ttwbrackets")
        s.rule(st, "[0-9]+", st, "ttwinteger")
        s.rule(st, "[0-9]+\\.[0-9]+", st, "ttwfloat")
        s.rule(st, "\"", "stwigdq", "ttwstring")
        s.rule(st, "'", "stwigsq", "ttwstring")
        for close in ["\\}\\}", "%\\}", "\\-\\}\\}", "\\-%\\}", "~\\}\\}", "~%\\}"]:
            s.rule(st, close, "shtml", "ttwbrackets", "LoadState")
        s.rule("stwigdq", ".", "stwigdq", "ttwstring")
        s.rule("stwigdq", "[^\"\\\\#35]+", "stwigdq", "ttwstring")
        s.rule("stwigdq", "\\\\.", "stwigdq", "ttwstring")
        s.rule("stwigdq", "#35\\{[^}]*\\}", "stwigdq", "ttwident")
        s.rule("stwigdq", "\"", st, "ttwstring")
        s.rule("stwigsq", ".", "stwigsq", "ttwstring")
        s.rule("stwigsq", "[^'\\\\]+", "stwigsq", "ttwstring")
        s.rule("stwigsq", "\\\\.", "stwigsq", "ttwstring")
        s.rule("stwigsq", "'", st, "ttwstring")
        s.rule("stwigcomment", ".", "stwigcomment", "ttwcomment")
        s.rule("stwigcomment", "[^#35]+", "stwigcomment", "ttwcomment")
        s.rule("stwigcomment", "#35\\}", "shtml", "ttwcomment", "LoadState")
        s.section("Twig tags inside markup, styles and scripts")
        for h in host_states:
            for opener in ["\\{\\{", "\\{%", "\\{\\{\\-", "\\{%\\-", "\\{\\{~", "\\{%~"]:
                s.rule(h, opener, st, "ttwbrackets", "SaveState")
            s.rule(h, "\\{#35", "stwigcomment", "ttwcomment", "SaveState")
            s.rule(h, "\\{%[\\-~]*{?=[#9#32]*verbatim[#9#32]*[\\-~]*%\\}}", "stwigverbatimtag",
                   "ttwbrackets", "SaveState")
        s.section("{% verbatim %} ... {% endverbatim %}: the text between is not template code")
        s.rule("stwigverbatimtag", ".", st, "ttwsymbol")
        s.rule("stwigverbatimtag", WS, "stwigverbatimtag", "twhitespace")
        s.literals("stwigverbatimtag", ["verbatim"], "stwigverbatimtag", "ttwresword")
        s.rule("stwigverbatimtag", "[\\-~]*%\\}", "stwigverbatim", "ttwbrackets")
        s.rule("stwigverbatim", ".", "stwigverbatim", "tnone")
        s.rule("stwigverbatim", "[^{]+", "stwigverbatim", "tnone")
        # the tag is closed by the usual rules, which take back the state the opening saved
        s.rule("stwigverbatim", "\\{%[\\-~]*{?=[#9#32]*endverbatim[^a-zA-Z0-9_]}", st,
               "ttwbrackets")


# ---------------------------------------------------------------- server-page code

def delimiter_rules(s, states, close_token="thtmlasp"):
    """"%>" ends a server-code block wherever it stands, as the page compiler sees it."""
    for st in states:
        s.rule(st, "%>", "shtml", close_token, "LoadState")
        s.rule(st, "\\-%>", "shtml", close_token, "LoadState")


def vb_states(prefix="svb"):
    return [prefix, prefix + "comment", prefix + "dq"]


def vb_code(s, close=False, dotnet=False):
    """VBScript and Visual Basic code. Comments and strings end at the line end."""
    for t, d in [("tvbcomment", "Comment"), ("tvbstring", "String"),
                 ("tvbresword", "Reserved Word"), ("tvbident", "Identifier"),
                 ("tvbinteger", "Integer"), ("tvbfloat", "Float"), ("tvbsymbol", "Symbol")]:
        s.token(t, d)


def vb_rules(s, dotnet=False):
    kw = words("vb-keywords.txt") + (words("vbnet-keywords.txt") if dotnet else [])
    st = "svb"
    s.section("Basic code")
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, "[a-z_][a-z0-9_]*", st, "tvbident")
    s.literals(st, kw, st, "tvbresword")
    s.rule(st, "[\\-+*/\\\\^&=<>.,:;()\\[\\]{}]", st, "tvbsymbol")
    s.rule(st, "[0-9]+", st, "tvbinteger")
    s.rule(st, "&h[0-9a-f]+", st, "tvbinteger")
    s.rule(st, "[0-9]+\\.[0-9]+", st, "tvbfloat")
    s.rule(st, "[0-9]*\\.[0-9]+e[\\-+]*[0-9]+", st, "tvbfloat")
    s.rule(st, "\\#[^#35]*\\#", st, "tvbinteger")
    s.rule(st, "\"", "svbdq", "tvbstring")
    s.rule(st, "'", "svbcomment", "tvbcomment")
    s.rule(st, "rem{?![a-z0-9_]}", "svbcomment", "tvbcomment")
    if dotnet:
        s.rule(st, "\\#[a-z]+", st, "tvbresword")
    s.rule("svbcomment", ".", "svbcomment", "tvbcomment")
    s.rule("svbcomment", "[^%\\-]+", "svbcomment", "tvbcomment")
    s.rule("svbcomment", "$", st, "tvbcomment")
    s.rule("svbdq", ".", "svbdq", "tvbstring")
    s.rule("svbdq", "[^\"%\\-]+", "svbdq", "tvbstring")
    s.rule("svbdq", "\"", st, "tvbstring")
    s.rule("svbdq", "\"\"", "svbdq", "tvbstring")
    s.rule("svbdq", "$", st, "tvbstring")


def cs_states():
    return ["scsh", "scshcomment", "scshlinecomment", "scshdq", "scshverbatim", "scshraw",
            "scshchar"]


def cs_tokens(s):
    for t, d in [("tcshcomment", "Comment"), ("tcshstring", "String"),
                 ("tcshresword", "Reserved Word"), ("tcshident", "Identifier"),
                 ("tcshinteger", "Integer"), ("tcshfloat", "Float"), ("tcshsymbol", "Symbol"),
                 ("tcshpreprocessor", "Preprocessor")]:
        s.token(t, d)


def cs_rules(s):
    st = "scsh"
    s.section("C# code")
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, "[a-zA-Z_][a-zA-Z0-9_]*", st, "tcshident")
    s.rule(st, "@[a-zA-Z_][a-zA-Z0-9_]*", st, "tcshident")
    s.literals(st, words("cs-keywords.txt"), st, "tcshresword")
    s.rule(st, "[\\-+*/%=<>\\!&|^~?:.,;@$]", st, "tcshsymbol")
    s.rule(st, "[{}()\\[\\]]", st, "tcshsymbol")
    s.rule(st, "[0-9][0-9_]*[uUlL]*", st, "tcshinteger")
    s.rule(st, "0[xX][0-9a-fA-F_]+[uUlL]*", st, "tcshinteger")
    s.rule(st, "0[bB][01_]+[uUlL]*", st, "tcshinteger")
    s.rule(st, "[0-9][0-9_]*[fFdDmM]", st, "tcshfloat")
    s.rule(st, "[0-9][0-9_]*\\.[0-9][0-9_]*[fFdDmM]*", st, "tcshfloat")
    s.rule(st, "[0-9][0-9_]*\\.[0-9][0-9_]*[eE][\\-+]*[0-9]+[fFdDmM]*", st, "tcshfloat")
    s.rule(st, "\\.[0-9][0-9_]*[fFdDmM]*", st, "tcshfloat")
    s.rule(st, "\"", "scshdq", "tcshstring")
    s.rule(st, "\\$\"", "scshdq", "tcshstring")
    s.rule(st, "@\"", "scshverbatim", "tcshstring")
    s.rule(st, "\\$@\"", "scshverbatim", "tcshstring")
    s.rule(st, "@\\$\"", "scshverbatim", "tcshstring")
    s.rule(st, "\"\"\"", "scshraw", "tcshstring")
    s.rule(st, "\\$+\"\"\"", "scshraw", "tcshstring")
    s.rule(st, "'", "scshchar", "tcshstring")
    s.rule(st, "/\\*", "scshcomment", "tcshcomment")
    s.rule(st, "//", "scshlinecomment", "tcshcomment")
    s.rule(st, "^[#9#32]*\\#[a-z]+.*", st, "tcshpreprocessor")
    s.rule("scshdq", ".", "scshdq", "tcshstring")
    s.rule("scshdq", "[^\"\\\\%]+", "scshdq", "tcshstring")
    s.rule("scshdq", "\\\\.", "scshdq", "tcshstring")
    s.rule("scshdq", "\"", st, "tcshstring")
    s.rule("scshdq", "$", st, "tcshstring")
    s.rule("scshchar", ".", "scshchar", "tcshstring")
    s.rule("scshchar", "\\\\.", "scshchar", "tcshstring")
    s.rule("scshchar", "'", st, "tcshstring")
    s.rule("scshchar", "$", st, "tcshstring")
    s.rule("scshverbatim", ".", "scshverbatim", "tcshstring")
    s.rule("scshverbatim", "[^\"%]+", "scshverbatim", "tcshstring")
    s.rule("scshverbatim", "\"\"", "scshverbatim", "tcshstring")
    s.rule("scshverbatim", "\"", st, "tcshstring")
    s.rule("scshraw", ".", "scshraw", "tcshstring")
    s.rule("scshraw", "[^\"%]+", "scshraw", "tcshstring")
    s.rule("scshraw", "\"\"\"", st, "tcshstring")
    s.rule("scshcomment", ".", "scshcomment", "tcshcomment")
    s.rule("scshcomment", "[^*%]+", "scshcomment", "tcshcomment")
    s.rule("scshcomment", "\\*/", st, "tcshcomment")
    s.rule("scshlinecomment", ".", "scshlinecomment", "tcshcomment")
    s.rule("scshlinecomment", "[^%]+", "scshlinecomment", "tcshcomment")
    s.rule("scshlinecomment", "$", st, "tcshcomment")


def ruby_states():
    return ["srb", "srbdq", "srbsq", "srbbt", "srbcomment", "srbdoc", "srbheredoc",
            "srbregex", "srbpercent", "srbsingleton"]


def ruby_tokens(s):
    for t, d in [("trbcomment", "Comment"), ("trbstring", "String"),
                 ("trbresword", "Reserved Word"), ("trbident", "Identifier"),
                 ("trbinteger", "Integer"), ("trbfloat", "Float"), ("trbsymbol", "Symbol"),
                 ("trbvariable", "Variable"), ("trbatom", "Ruby Symbol"),
                 ("trbconstant", "Constant")]:
        s.token(t, d)


def ruby_rules(s, template=False):
    """template: the code sits in "<% %>" tags, so a line comment also ends at "%>"."""
    st = "srb"
    s.section("Ruby code")
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, "[a-z_][a-zA-Z0-9_]*[?\\!]*", st, "trbident")
    s.rule(st, "[A-Z][a-zA-Z0-9_]*", st, "trbconstant")
    s.literals(st, [w for w in words("ruby-keywords.txt") if w != "class"], st, "trbresword")
    # "class <<Foo" and "class << self" open the singleton class of what follows the "<<":
    # no heredoc starts there. "class" is written as a pattern, since a literal word would be
    # taken before any pattern could look past it.
    s.rule(st, "class{?![a-zA-Z0-9_#L]}", st, "trbresword")
    s.rule(st, "class{?=[#9#32]*<<}", "srbsingleton", "trbresword")
    s.rule("srbsingleton", ".", st, "trbsymbol")
    s.rule("srbsingleton", WS, "srbsingleton", "twhitespace")
    s.rule("srbsingleton", "<<", st, "trbsymbol")
    s.rule(st, "@@*[a-zA-Z_][a-zA-Z0-9_]*", st, "trbvariable")
    s.rule(st, "\\$[a-zA-Z_][a-zA-Z0-9_]*", st, "trbvariable")
    s.rule(st, "\\$[0-9\\!@&`'+~=/\\\\,;.<>_*$?:\"]", st, "trbvariable")
    s.rule(st, "[\\-+*/%=<>\\!&|^~?:.,;]", st, "trbsymbol")
    s.rule(st, "[{}()\\[\\]]", st, "trbsymbol")
    s.rule(st, ":[a-zA-Z_][a-zA-Z0-9_]*[?\\!=]*", st, "trbatom")
    s.rule(st, "::", st, "trbsymbol")
    s.rule(st, "[a-zA-Z_][a-zA-Z0-9_]*:{?![:]}", st, "trbatom")
    s.rule(st, "[0-9][0-9_]*", st, "trbinteger")
    s.rule(st, "0[xX][0-9a-fA-F_]+", st, "trbinteger")
    s.rule(st, "0[bB][01_]+", st, "trbinteger")
    s.rule(st, "[0-9][0-9_]*\\.[0-9][0-9_]*", st, "trbfloat")
    s.rule(st, "[0-9][0-9_]*\\.[0-9][0-9_]*[eE][\\-+]*[0-9]+", st, "trbfloat")
    s.rule(st, "\"", "srbdq", "trbstring")
    s.rule(st, "'", "srbsq", "trbstring")
    s.rule(st, "`", "srbbt", "trbstring")
    s.rule(st, "\\#", "srbcomment", "trbcomment")
    s.rule(st, "^=begin{?![a-z]}", "srbdoc", "trbcomment")
    s.rule(st, "%[qQwWiIrsx]*[(\\[{<|\\!/]", "srbpercent", "trbstring")
    # A label is any name ("<<~eos", "<<-_end_", "<<EOS_1"); only a bare "<<" followed by a
    # lower-case name is a shift ("list <<item").
    label = "[A-Za-z_][A-Za-z_0-9]*"
    s.rule(st, "<<[\\-~]{%s}" % label, "srbheredoc", "trbstring", "Heredoc")
    s.rule(st, "<<[\\-~]*['\"`]{%s}['\"`]" % label, "srbheredoc", "trbstring", "Heredoc")
    s.rule(st, "<<{[A-Z_][A-Za-z_0-9]*}", "srbheredoc", "trbstring", "Heredoc")
    s.rule(st, "/{?=[^#32=]}{{\\\\.}|[^/\\\\]}*/[a-z]*", st, "trbstring")
    for sst, q in [("srbdq", "\""), ("srbbt", "`")]:
        s.rule(sst, ".", sst, "trbstring")
        s.rule(sst, "[^%s\\\\#35%%]+" % q, sst, "trbstring")
        s.rule(sst, "\\\\.", sst, "trbstring")
        s.rule(sst, "#35\\{[^}]*\\}", sst, "trbvariable")
        s.rule(sst, q, st, "trbstring")
    s.rule("srbsq", ".", "srbsq", "trbstring")
    s.rule("srbsq", "[^'\\\\%]+", "srbsq", "trbstring")
    s.rule("srbsq", "\\\\.", "srbsq", "trbstring")
    s.rule("srbsq", "'", st, "trbstring")
    s.rule("srbpercent", ".", "srbpercent", "trbstring")
    s.rule("srbpercent", "[^)\\]}>|\\!/\\\\%]+", "srbpercent", "trbstring")
    s.rule("srbpercent", "\\\\.", "srbpercent", "trbstring")
    s.rule("srbpercent", "[)\\]}>|\\!/][a-z]*", st, "trbstring")
    s.rule("srbheredoc", ".", "srbheredoc", "trbstring")
    s.rule("srbheredoc", "[^#35]+", "srbheredoc", "trbstring")
    s.rule("srbheredoc", "#35\\{[^}]*\\}", "srbheredoc", "trbvariable")
    s.rule("srbcomment", ".", "srbcomment", "trbcomment")
    s.rule("srbcomment", "[^%\\-]+" if template else ".+", "srbcomment", "trbcomment")
    s.rule("srbcomment", "$", st, "trbcomment")
    s.rule("srbdoc", ".+", "srbdoc", "trbcomment")
    s.rule("srbdoc", "^=end.*", st, "trbcomment")


# ---------------------------------------------------------------- builders

def xml_scheme():
    s = Scheme("XML", "XML documents, schemas and style sheets.")
    for st in ["sxml", "sxmltagname", "sxmltag", "sxmldq", "sxmlsq", "sxmlclose", "sxmlcomment",
               "sxmlcdata", "sxmlpi", "sxmldoctype", "sxmldtd"]:
        s.state(st, case_sensitive=True)
    web.tokens_common(s)
    for t, d in [("tXMLattrname", "Attribute Name"), ("tXMLattrvalue", "Attribute Value"),
                 ("tXMLcomment", "Comment"), ("tXMLident", "Element Name"),
                 ("tXMLinteger", "Integer"), ("tXMLfloat", "Float"),
                 ("tXMLresword", "Reserved Word"), ("tXMLinstr", "Processing Instruction"),
                 ("tXMLcdata", "CDATA Section"), ("tXMLdoctype", "DOCTYPE Section"),
                 ("tXMLsymbol", "Symbol")]:
        s.token(t, d)
    name = "[a-zA-Z_:][a-zA-Z0-9_:\\.\\-]*"
    s.section("text")
    s.rule("sxml", "&[#35a-zA-Z0-9]+;", "sxml", "tXMLresword")
    s.rule("sxml", "[0-9]+", "sxml", "tXMLinteger")
    s.rule("sxml", "[0-9]+\\.[0-9]+", "sxml", "tXMLfloat")
    s.rule("sxml", "https*://[^#9#32<>\"']+", "sxml", "turl")
    s.rule("sxml", "<", "sxmltagname", "tXMLsymbol")
    s.rule("sxml", "</", "sxmlclose", "tXMLsymbol")
    # the general "<!" first: within one first character the later rule is tried first
    s.rule("sxml", "<\\!", "sxmldoctype", "tXMLdoctype")
    s.rule("sxml", "<\\!--", "sxmlcomment", "tXMLcomment")
    s.rule("sxml", "<\\!\\[CDATA\\[", "sxmlcdata", "tXMLcdata")
    s.rule("sxml", "<\\?", "sxmlpi", "tXMLinstr")
    s.section("tags")
    s.rule("sxmltagname", name, "sxmltag", "tXMLident")
    s.rule("sxmltagname", ">", "sxml", "tXMLsymbol")
    s.rule("sxmltag", name, "sxmltag", "tXMLattrname")
    s.rule("sxmltag", "=", "sxmltag", "tXMLsymbol")
    s.rule("sxmltag", "\"", "sxmldq", "tXMLattrvalue")
    s.rule("sxmltag", "'", "sxmlsq", "tXMLattrvalue")
    s.rule("sxmltag", ">", "sxml", "tXMLsymbol")
    s.rule("sxmltag", "/>", "sxml", "tXMLsymbol")
    s.rule("sxmlclose", name, "sxmlclose", "tXMLident")
    s.rule("sxmlclose", ">", "sxml", "tXMLsymbol")
    for st, q in [("sxmldq", "\""), ("sxmlsq", "'")]:
        s.rule(st, ".", st, "tXMLattrvalue")
        s.rule(st, "[^%s&]+" % q, st, "tXMLattrvalue")
        s.rule(st, "&[#35a-zA-Z0-9]+;", st, "tXMLresword")
        s.rule(st, q, "sxmltag", "tXMLattrvalue")
    s.section("comments, sections and declarations")
    for st, tok, end, body in [("sxmlcomment", "tXMLcomment", "-->", "[^\\-]+"),
                               ("sxmlcdata", "tXMLcdata", "\\]\\]>", "[^\\]]+"),
                               ("sxmlpi", "tXMLinstr", "\\?>", "[^?]+")]:
        s.rule(st, ".", st, tok)
        s.rule(st, body, st, tok)
        s.rule(st, end, "sxml", tok)
    s.rule("sxmldoctype", ".", "sxmldoctype", "tXMLdoctype")
    s.rule("sxmldoctype", "[^>\\[]+", "sxmldoctype", "tXMLdoctype")
    s.rule("sxmldoctype", "\\[", "sxmldtd", "tXMLdoctype")
    s.rule("sxmldoctype", ">", "sxml", "tXMLdoctype")
    s.rule("sxmldtd", ".", "sxmldtd", "tXMLdoctype")
    s.rule("sxmldtd", "[^\\]<]+", "sxmldtd", "tXMLdoctype")
    s.rule("sxmldtd", "<\\!--[^>]*-->", "sxmldtd", "tXMLcomment")
    s.rule("sxmldtd", "\\]", "sxmldoctype", "tXMLdoctype")
    return s


def sql_scheme():
    s = Scheme("SQL", "SQL scripts of the common database servers.")
    for st in ["ssql", "ssqlcomment", "ssqlsq", "ssqldq"]:
        s.state(st)
    web.tokens_common(s)
    for t, d in [("tsqlstring", "String"), ("tsqlcomment", "Comment"),
                 ("tsqlident", "Identifier"), ("tsqlinteger", "Integer"),
                 ("tsqlfloat", "Float"), ("tsqlresword", "Reserved Word")]:
        s.token(t, d)
    st = "ssql"
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, "[a-z_#128-#255][a-z0-9_$#128-#255]*", st, "tsqlident")
    s.literals(st, words("sql-keywords.txt"), st, "tsqlresword")
    s.rule(st, "`[^`]*`", st, "tsqlident")
    s.rule(st, "\\[[^\\]]*\\]", st, "tsqlident")
    s.rule(st, "[@:$][a-z_@][a-z0-9_]*", st, "tsqlident")
    s.rule(st, "[0-9]+", st, "tsqlinteger")
    s.rule(st, "0x[0-9a-f]+", st, "tsqlinteger")
    s.rule(st, "[0-9]+\\.[0-9]*", st, "tsqlfloat")
    s.rule(st, "[0-9]+\\.[0-9]*e[\\-+]*[0-9]+", st, "tsqlfloat")
    s.rule(st, "\\.[0-9]+", st, "tsqlfloat")
    s.rule(st, "'", "ssqlsq", "tsqlstring")
    s.rule(st, "\"", "ssqldq", "tsqlstring")
    s.rule(st, "\\-\\-.*", st, "tsqlcomment")
    s.rule(st, "\\#.*", st, "tsqlcomment")
    s.rule(st, "/\\*", "ssqlcomment", "tsqlcomment")
    for sst, q in [("ssqlsq", "'"), ("ssqldq", "\"")]:
        s.rule(sst, ".", sst, "tsqlstring")
        s.rule(sst, "[^%s\\\\]+" % q, sst, "tsqlstring")
        s.rule(sst, "\\\\.", sst, "tsqlstring")
        s.rule(sst, q, st, "tsqlstring")
        s.rule(sst, q + q, sst, "tsqlstring")
    s.rule("ssqlcomment", ".", "ssqlcomment", "tsqlcomment")
    s.rule("ssqlcomment", "[^*]+", "ssqlcomment", "tsqlcomment")
    s.rule("ssqlcomment", "\\*/", st, "tsqlcomment")
    return s


def text_scheme():
    s = Scheme("Text", "Plain text: only web and mail addresses stand out.")
    s.state("stext")
    web.tokens_common(s)
    s.rule("stext", "[a-z]+://[^#9#32<>\"'()]+", "stext", "turl")
    s.rule("stext", "www\\.[^#9#32<>\"'()]+", "stext", "turl")
    s.rule("stext", "mailto:[^#9#32<>\"'()]+", "stext", "turl")
    return s


def markdown_scheme():
    s = Scheme("Markdown", "Markdown text with fenced code blocks.")
    for st in ["smd", "smdfence", "smdtilde"]:
        s.state(st, case_sensitive=True)
    s.token("tnone", "Default")
    s.token("twhitespace", "Whitespace")
    for t, d in [("theader", "Header"), ("tbold", "Bold"), ("titalic", "Italic"),
                 ("tbolitalic", "Bold Italic"), ("tstrikethrough", "Strikethrough"),
                 ("tlistmarker", "List Marker"), ("tquotemarker", "Quote Marker"),
                 ("tlink", "Link"), ("tinlinecode", "Inline Code"),
                 ("tcodeblock", "Code Block")]:
        s.token(t, d)
    st = "smd"
    s.section("inline")
    s.rule(st, "\\\\.", st, "tnone")
    s.rule(st, "\\*[^*#32][^*]*\\*", st, "titalic")
    s.rule(st, "_[^_#32][^_]*_", st, "titalic")
    s.rule(st, "\\*\\*[^*]+\\*\\*", st, "tbold")
    s.rule(st, "__[^_]+__", st, "tbold")
    s.rule(st, "\\*\\*\\*[^*]+\\*\\*\\*", st, "tbolitalic")
    s.rule(st, "~~[^~]+~~", st, "tstrikethrough")
    s.rule(st, "`[^`]+`", st, "tinlinecode")
    s.rule(st, "``[^`]+``", st, "tinlinecode")
    s.rule(st, "\\[[^\\]]*\\]\\([^)]*\\)", st, "tlink")
    s.rule(st, "\\[[^\\]]*\\]\\[[^\\]]*\\]", st, "tlink")
    s.rule(st, "\\!\\[[^\\]]*\\]\\([^)]*\\)", st, "tlink")
    s.rule(st, "<[a-z]+:[^>#32]+>", st, "tlink")
    s.rule(st, "https*://[^#9#32<>()\\[\\]]+", st, "tlink")
    s.section("line starts")
    s.rule(st, "^[#9#32]*[\\-*+][#9#32]", st, "tlistmarker")
    s.rule(st, "^[#9#32]*[0-9]+[.)][#9#32]", st, "tlistmarker")
    s.rule(st, "^[#9#32]*>[>#9#32]*", st, "tquotemarker")
    s.rule(st, "^#35+[#9#32].*", st, "theader")
    s.rule(st, "^#35+$", st, "theader")
    s.rule(st, "^=+[#9#32]*$", st, "theader")
    s.rule(st, "^[#9#32]*\\[[^\\]]+\\]:.*", st, "tlink")
    s.rule(st, "^[#9#32]*```.*", "smdfence", "tcodeblock")
    s.rule(st, "^[#9#32]*~~~.*", "smdtilde", "tcodeblock")
    for sst, fence in [("smdfence", "```"), ("smdtilde", "~~~")]:
        s.rule(sst, ".+", sst, "tcodeblock")
        s.rule(sst, "^[#9#32]*%s[#9#32]*$" % fence, st, "tcodeblock")
    return s


def apache_scheme():
    s = Scheme("Apache", "Web server configuration files and .htaccess files.")
    s.state("sap")
    web.tokens_common(s)
    for t, d in [("tapcomment", "Comment"), ("tapdirective", "Directive"),
                 ("tapdirective2", "Nested Directive"), ("tapvariable", "Variable"),
                 ("tapvalue", "Value"), ("tapstring", "String"),
                 ("tapdirvalue", "Directive Parameter"), ("tapflags", "Flags")]:
        s.token(t, d)
    st = "sap"
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, "[^#9#32\"<>]+", st, "tapvalue")
    s.literals(st, words("apache-values.txt"), st, "tapdirvalue")
    s.rule(st, "[0-9]+", st, "tapvalue")
    s.rule(st, "\"[^\"]*\"", st, "tapstring")
    s.rule(st, "\"", st, "tapstring")
    s.rule(st, "%\\{[^}]*\\}", st, "tapvariable")
    s.rule(st, "\\$\\{[^}]*\\}", st, "tapvariable")
    s.rule(st, "[$%][0-9]", st, "tapvariable")
    s.rule(st, "\\[[A-Za-z][A-Za-z0-9=,_|;:./\\-]*\\]", st, "tapflags")
    s.rule(st, "^[#9#32]*[a-z][a-z0-9_]*", st, "tapdirective")
    s.rule(st, "^[#9#32]*<[a-z][a-z0-9_]*", st, "tapdirective2")
    s.rule(st, "^[#9#32]*</[a-z][a-z0-9_]*>", st, "tapdirective2")
    s.rule(st, ">", st, "tapdirective2")
    s.rule(st, "^[#9#32]*\\#.*", st, "tapcomment")
    return s


def asp_scheme(html_scheme):
    """Classic server pages: markup with VBScript between "<%" and "%>"."""

    class Island:
        one_line_name = "tcssonelinerule"

        def declare(self, s):
            for st in vb_states():
                s.state(st)

        def tokens(self, s):
            vb_code(s)

        def rules(self, s, hosts):
            vb_rules(s)
            delimiter_rules(s, vb_states())
            s.section("server code blocks")
            for h in hosts:
                s.rule(h, "<%[=@]*", "svb", "thtmlasp", "SaveState")
    return html_scheme("ASP", "Server pages: markup with VBScript between <% and %>.",
                       Island(), asp_tokens=True)


def server_script_state(code_state):
    """The state of server code in a <script runat="server"> block."""
    return "sserver" + code_state[1:]


def aspnet_scheme(html_scheme, lang):
    class Island:
        one_line_name = "tcssonelinerule"

        def declare(self, s):
            states = vb_states() if lang == "vb" else cs_states()
            for st in states:
                s.state(st, case_sensitive=(lang == "cs"))
            s.state("saspnetcomment")
            s.state("saspnetdirective")
            for st in states:
                s.state(server_script_state(st), case_sensitive=(lang == "cs"))
            web.declare_tag_set(s, "sserver")

        def tokens(self, s):
            if lang == "vb":
                vb_code(s)
            else:
                cs_tokens(s)

        def rules(self, s, hosts):
            code = "svb" if lang == "vb" else "scsh"
            states = vb_states() if lang == "vb" else cs_states()
            if lang == "vb":
                vb_rules(s, dotnet=True)
            else:
                cs_rules(s)
            # <script runat="server"> holds server code too, up to its "</script>".
            s.section("server script blocks")
            s.copy_rules({st: server_script_state(st) for st in states})
            web.tag_set_rules(s, "sserver", server_script_state(code), "thtmlscript")
            for st in states:
                s.rule(server_script_state(st), "</script[#9#32]*>", "shtml", "thtmlscript")
            s.rule("shtml", "<script{?=[^>]*runat[#9#32]*=[#9#32]*[\"']*server[^a-z0-9_]}",
                   "sservertag", "thtmlscript")
            delimiter_rules(s, states)
            s.section("page directives and server comments")
            s.rule("saspnetdirective", ".", "saspnetdirective", "thtmlasp")
            s.rule("saspnetdirective", "[^%]+", "saspnetdirective", "thtmlasp")
            s.rule("saspnetdirective", "%>", "shtml", "thtmlasp", "LoadState")
            s.rule("saspnetcomment", ".", "saspnetcomment", "tcomment")
            s.rule("saspnetcomment", "[^\\-]+", "saspnetcomment", "tcomment")
            s.rule("saspnetcomment", "\\-\\-%>", "shtml", "tcomment", "LoadState")
            s.section("server code blocks")
            for h in hosts:
                s.rule(h, "<%[=:#35$]*", code, "thtmlasp", "SaveState")
                s.rule(h, "<%@", "saspnetdirective", "thtmlasp", "SaveState")
                s.rule(h, "<%\\-\\-", "saspnetcomment", "tcomment", "SaveState")
    name = "ASP.NET VB" if lang == "vb" else "ASP.NET C#"
    return html_scheme(name, "Web forms: markup with %s server code." %
                       ("Visual Basic" if lang == "vb" else "C#"), Island(), asp_tokens=True)


def erb_scheme(html_scheme):
    class Island:
        one_line_name = "tcssonelinerule"

        def declare(self, s):
            for st in ruby_states():
                s.state(st, case_sensitive=True)
            s.state("serbcomment")

        def tokens(self, s):
            ruby_tokens(s)

        def rules(self, s, hosts):
            ruby_rules(s, template=True)
            delimiter_rules(s, ruby_states())
            s.rule("serbcomment", ".", "serbcomment", "trbcomment")
            s.rule("serbcomment", "[^%]+", "serbcomment", "trbcomment")
            s.rule("serbcomment", "%>", "shtml", "thtmlasp", "LoadState")
            s.section("embedded Ruby")
            for h in hosts:
                s.rule(h, "<%[=\\-]*", "srb", "thtmlasp", "SaveState")
                s.rule(h, "<%\\#", "serbcomment", "thtmlasp", "SaveState")
                s.rule(h, "<%%", h, "tnone")
    return html_scheme("eRuby", "Templates: markup with Ruby between <% and %>.", Island(),
                       asp_tokens=True)


def wml_scheme():
    s = Scheme("WML", "Wireless markup pages.")
    web.declare_html(s, blocks=False)
    web.tokens_common(s)
    web.tokens_html(s)
    web.rules_html(s, known_tags=words("wml-tags.txt"), blocks=False)
    for st in ["shtml", "shtmldq", "shtmlsq"]:
        s.rule(st, "\\$\\([a-z_][a-z0-9_:]*\\)", st, "tentity")
        s.rule(st, "\\$[a-z_][a-z0-9_]*", st, "tentity")
    return s


def vbs_scheme():
    s = Scheme("VBScript", "Script files in Visual Basic Scripting Edition.")
    for st in vb_states():
        s.state(st)
    web.tokens_common(s)
    vb_code(s)
    vb_rules(s)
    return s


def cs_scheme():
    s = Scheme("C#", "C# source files.")
    for st in cs_states():
        s.state(st, case_sensitive=True)
    web.tokens_common(s)
    cs_tokens(s)
    cs_rules(s)
    return s


def ruby_scheme():
    s = Scheme("Ruby", "Ruby scripts.")
    for st in ruby_states():
        s.state(st, case_sensitive=True)
    web.tokens_common(s)
    ruby_tokens(s)
    ruby_rules(s)
    return s


def python_scheme():
    s = Scheme("Python", "Python scripts.")
    for st in ["spy", "spydq", "spysq", "spydq3", "spysq3"]:
        s.state(st, case_sensitive=True)
    web.tokens_common(s)
    for t, d in [("tpycomment", "Comment"), ("tpystring", "String"),
                 ("tpyresword", "Reserved Word"), ("tpyident", "Identifier"),
                 ("tpyinteger", "Integer"), ("tpyfloat", "Float"), ("tpysymbol", "Symbol"),
                 ("tpydecorator", "Decorator"), ("tpybuiltin", "Built-in Name")]:
        s.token(t, d)
    st = "spy"
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, web.JS_NAME.replace("$", ""), st, "tpyident")  # Unicode letters and digits too
    s.literals(st, words("python-keywords.txt"), st, "tpyresword")
    s.literals(st, words("python-builtins.txt"), st, "tpybuiltin")
    s.rule(st, "[\\-+*/%=<>\\!&|^~:.,;@]", st, "tpysymbol")
    s.rule(st, "[{}()\\[\\]]", st, "tpysymbol")
    s.rule(st, "[0-9][0-9_]*[jJ]*", st, "tpyinteger")
    s.rule(st, "0[xX][0-9a-fA-F_]+", st, "tpyinteger")
    s.rule(st, "0[oO][0-7_]+", st, "tpyinteger")
    s.rule(st, "0[bB][01_]+", st, "tpyinteger")
    s.rule(st, "[0-9][0-9_]*\\.[0-9_]*[jJ]*", st, "tpyfloat")
    s.rule(st, "[0-9][0-9_]*\\.[0-9_]*[eE][\\-+]*[0-9]+[jJ]*", st, "tpyfloat")
    s.rule(st, "[0-9][0-9_]*[eE][\\-+]*[0-9]+[jJ]*", st, "tpyfloat")
    s.rule(st, "\\.[0-9][0-9_]*", st, "tpyfloat")
    s.rule(st, "\\#.*", st, "tpycomment")
    s.rule(st, "^[#9#32]*@[a-zA-Z_#L][a-zA-Z0-9_#L\\.]*", st, "tpydecorator")
    for prefix in ["", "[rRbBuUfF]", "[rRbBfF][rRbBfF]"]:
        s.rule(st, prefix + "\"", "spydq", "tpystring")
        s.rule(st, prefix + "'", "spysq", "tpystring")
        s.rule(st, prefix + "\"\"\"", "spydq3", "tpystring")
        s.rule(st, prefix + "'''", "spysq3", "tpystring")
    for sst, q, multi in [("spydq", "\"", False), ("spysq", "'", False),
                          ("spydq3", "\"\"\"", True), ("spysq3", "'''", True)]:
        s.rule(sst, ".", sst, "tpystring")
        s.rule(sst, "[^%s\\\\]+" % q[0], sst, "tpystring")
        s.rule(sst, "\\\\.", sst, "tpystring")
        s.rule(sst, "\\\\$", sst, "tpystring")
        s.rule(sst, q, st, "tpystring")
        if not multi:
            s.rule(sst, "$", st, "tpystring")
    return s


def perl_scheme():
    s = Scheme("Perl", "Perl scripts and modules.")
    for st in ["spl", "spldq", "splsq", "splbt", "splpod", "splheredoc", "splquote", "spldata"]:
        s.state(st, case_sensitive=True)
    web.tokens_common(s)
    for t, d in [("tplcomment", "Comment"), ("tplstring", "String"),
                 ("tplresword", "Reserved Word"), ("tplident", "Identifier"),
                 ("tplinteger", "Integer"), ("tplfloat", "Float"), ("tplsymbol", "Symbol"),
                 ("tplvariable", "Variable"), ("tplregex", "Regular Expression")]:
        s.token(t, d)
    st = "spl"
    s.rule(st, WS, st, "twhitespace")
    s.rule(st, "[a-zA-Z_][a-zA-Z0-9_]*", st, "tplident")
    s.rule(st, "[a-zA-Z_][a-zA-Z0-9_]*{::[a-zA-Z_][a-zA-Z0-9_]*}+", st, "tplident")
    s.literals(st, words("perl-keywords.txt"), st, "tplresword")
    s.rule(st, "[$@%&*]", st, "tplsymbol")
    s.rule(st, "[$@%][a-zA-Z_][a-zA-Z0-9_:]*", st, "tplvariable")
    s.rule(st, "\\$\\#*\\{*[a-zA-Z_][a-zA-Z0-9_:]*\\}*", st, "tplvariable")
    # Punctuation variables: "$\"" (the list separator) and "$|" among them, so that their
    # character opens no string.
    s.rule(st, "\\$[0-9&`'+\\!@/\\\\,;.<>_$?0\"|]", st, "tplvariable")
    s.rule(st, "\\$\\^[A-Z]", st, "tplvariable")
    s.rule(st, "[\\-+*/%=<>\\!&|^~?:.,;\\\\]", st, "tplsymbol")
    s.rule(st, "[{}()\\[\\]]", st, "tplsymbol")
    s.rule(st, "[0-9][0-9_]*", st, "tplinteger")
    s.rule(st, "0[xX][0-9a-fA-F_]+", st, "tplinteger")
    s.rule(st, "[0-9][0-9_]*\\.[0-9][0-9_]*", st, "tplfloat")
    s.rule(st, "[0-9][0-9_]*\\.[0-9][0-9_]*[eE][\\-+]*[0-9]+", st, "tplfloat")
    s.rule(st, "\\#.*", st, "tplcomment")
    s.rule(st, "\"", "spldq", "tplstring")
    s.rule(st, "'", "splsq", "tplstring")
    s.rule(st, "`", "splbt", "tplstring")
    s.rule(st, "^=[a-zA-Z]+", "splpod", "tplcomment")
    s.rule(st, "^__END__", "spldata", "tplcomment")
    s.rule(st, "^__DATA__", "spldata", "tplcomment")
    # m//, s///, tr///, y///, q(), qq{}, qw[] and friends: one token up to the closing mark
    for op in ["m", "qr", "q", "qq", "qw", "qx"]:
        s.rule(st, "%s{?=[/{(\\[<|\\!]}" % op, "splquote", "tplregex")
    for op in ["s", "tr", "y"]:
        s.rule(st, "%s{?=[/{(\\[<|\\!]}" % op, "splquote", "tplregex")
    s.rule(st, "/{?=[^#32=]}{{\\\\.}|[^/\\\\]}*/[a-z]*", st, "tplregex")
    s.rule(st, "=~", st, "tplsymbol")
    s.rule(st, "<<[~]*\"{[A-Za-z_][A-Za-z_0-9]*}\"", "splheredoc", "tplstring", "Heredoc")
    s.rule(st, "<<[~]*'{[A-Za-z_][A-Za-z_0-9]*}'", "splheredoc", "tplstring", "Heredoc")
    s.rule(st, "<<[~]*{[A-Za-z_][A-Za-z_0-9]*}", "splheredoc", "tplstring", "Heredoc")
    s.rule("splquote", ".", st, "tplregex")
    for o, c in [("/", "/"), ("\\{", "\\}"), ("\\(", "\\)"), ("\\[", "\\]"), ("<", ">"),
                 ("\\|", "\\|"), ("\\!", "\\!"), ("#35", "#35"), (",", ",")]:
        body = "{{\\\\.}|[^%s\\\\]}*" % c
        s.rule("splquote", "%s%s%s{%s%s%s}*[a-z]*" % (o, body, c, "" if o == c else "[#9#32]*" + o,
                                                      body, c), st, "tplregex")
    for sst, q in [("spldq", "\""), ("splsq", "'"), ("splbt", "`")]:
        s.rule(sst, ".", sst, "tplstring")
        s.rule(sst, "[^%s\\\\$@]+" % q, sst, "tplstring")
        s.rule(sst, "\\\\.", sst, "tplstring")
        if q != "'":
            s.rule(sst, "[$@][a-zA-Z_][a-zA-Z0-9_:]*", sst, "tplvariable")
            s.rule(sst, "\\$\\{[^}]*\\}", sst, "tplvariable")
        s.rule(sst, q, st, "tplstring")
    s.rule("splpod", ".+", "splpod", "tplcomment")
    s.rule("splpod", "^=cut.*", st, "tplcomment")
    s.rule("splheredoc", ".+", "splheredoc", "tplstring")
    s.rule("spldata", ".+", "spldata", "tplcomment")
    return s


def build(html_scheme):
    out = {}
    out["XMLParser"] = xml_scheme()
    out["SqlParser"] = sql_scheme()
    out["TxtParser"] = text_scheme()
    out["MarkdownParser"] = markdown_scheme()
    out["ApacheParser"] = apache_scheme()
    out["SmartyParser"] = html_scheme("Smarty", "Smarty templates: markup with {...} tags.",
                                      SmartyIsland())
    out["TwigParser"] = html_scheme("Twig", "Twig templates: markup with {{ }}, {% %} and "
                                    "{# #} tags.", TwigIsland())
    out["ASPParser"] = asp_scheme(html_scheme)
    out["AspNetVBParser"] = aspnet_scheme(html_scheme, "vb")
    out["AspNetCSParser"] = aspnet_scheme(html_scheme, "cs")
    out["eRubyParser"] = erb_scheme(html_scheme)
    out["WMLParser"] = wml_scheme()
    out["VBSParser"] = vbs_scheme()
    out["CsNetParser"] = cs_scheme()
    out["RubyParser"] = ruby_scheme()
    out["PythonParser"] = python_scheme()
    out["PerlParser"] = perl_scheme()
    return out
