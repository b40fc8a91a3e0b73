#!/usr/bin/env python3
"""Writes the highlighter rule files data/parsers/*.dat from the pieces in this folder and the
word lists in scripts/keywords. Run it after changing either; the output is committed.

    python3 scripts/schemes/make-schemes.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from schemebuilder import Scheme, STYLE_DELIMITERS  # noqa: E402
import web  # noqa: E402
import others  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "parsers")


def html_scheme(language, note, island=None, asp_tokens=False):
    """Markup with style and script blocks. island(s) adds a template language: it declares
    its states and tokens, writes its rules and returns the states it opens from."""
    s = Scheme(language, note)
    web.declare_html(s)
    web.declare_css(s)
    web.declare_js(s)
    if island:
        island.declare(s)
    web.tokens_common(s)
    web.tokens_html(s, asp=asp_tokens)
    web.tokens_css(s, one_line_name=island.one_line_name if island else "tcssonelinerule")
    web.tokens_js(s)
    if island:
        island.tokens(s)
    web.rules_html(s)
    web.rules_css(s, island_close="shtml")
    web.rules_js(s, island=True)
    if island:
        island.rules(s, web.html_states() + web.CSS_STATES + web.js_text_states())
    return s


class PhpIsland:
    one_line_name = "tcssonelinerule"

    def declare(self, s):
        web.declare_php(s)
        s.state("saspblock")

    def tokens(self, s):
        web.tokens_php(s)

    def rules(self, s, host_states):
        web.rules_php(s, "shtml")
        s.section("old ASP-style tags")
        s.rule("shtml", "<%", "saspblock", "thtmlasp")
        s.rule("saspblock", ".", "saspblock", "thtmlasp")
        s.rule("saspblock", "[^%]+", "saspblock", "thtmlasp")
        s.rule("saspblock", "%>", "shtml", "thtmlasp")
        web.php_openers(s, host_states)


def build():
    schemes = {}
    schemes["HTMLParser"] = html_scheme(
        "HTML", "Markup with style sheets and scripts; also used for SVG documents.")
    schemes["PHPParser"] = html_scheme(
        "PHP", "Markup with PHP islands, style sheets and scripts.", PhpIsland(),
        asp_tokens=True)

    s = Scheme("CSS", "Style sheets.")
    s.delimiters = STYLE_DELIMITERS
    web.declare_css(s)
    web.tokens_common(s)
    web.tokens_css(s)
    web.rules_css(s)
    schemes["CSSParser"] = s

    s = Scheme("JavaScript", "Scripts, JSON and JSX.")
    web.declare_js(s, jsx=True)
    web.tokens_common(s)
    web.tokens_js(s, standalone=True)
    s.token("tjshtmlinjs", "Embedded HTML")
    s.token("tresword", "HTML Known Tag Name")
    s.token("tstring", "HTML Value")
    s.token("tident", "HTML Identifier")
    s.token("tsymbol", "HTML Symbol")
    s.token("tentity", "HTML Entity")
    web.rules_js(s, jsx=True)
    schemes["JSParser"] = s

    for name, lang, dialect in [("LessParser", "Less", "less"), ("SassParser", "Sass", "scss")]:
        s = Scheme(lang, "Style sheets with variables, nesting and mixins.")
        s.delimiters = STYLE_DELIMITERS
        web.declare_css_preprocessor(s)
        web.tokens_common(s)
        web.tokens_css(s, preprocessor=True)
        web.rules_css_preprocessor(s, dialect)
        schemes[name] = s

    schemes.update(others.build(html_scheme))
    return schemes


def main():
    schemes = build()
    os.makedirs(OUT, exist_ok=True)
    for name, s in sorted(schemes.items()):
        s.write(os.path.join(OUT, name + ".dat"))
    print("wrote %d rule files" % len(schemes))


if __name__ == "__main__":
    main()
