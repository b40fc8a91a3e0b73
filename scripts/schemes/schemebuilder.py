"""Small helper for writing highlighter rule files.

A rule file lists its states, then its tokens, then one rule per line:
    <state> <pattern or 'word'> <next state> <token> [directive]
This module keeps those three parts apart while a scheme is assembled from shared pieces, checks
that every rule names a declared state and token, and writes the file.
"""
import os

KEYWORDS = os.path.join(os.path.dirname(__file__), "..", "keywords")


def words(name):
    """Reads a word list from scripts/keywords (blank-separated, any line layout)."""
    with open(os.path.join(KEYWORDS, name), encoding="utf-8") as f:
        return [w for w in f.read().split() if w]


# Punctuation ends a word for double clicks, the word at the caret and spelling; "$" and "_"
# stay inside names (PHP and script variables). Style sheets keep "-" in property names.
CODE_DELIMITERS = "!\"#%&'()*+,-./:;<=>?@[\\]^`{|}~"
STYLE_DELIMITERS = CODE_DELIMITERS.replace("-", "")


class Scheme:
    def __init__(self, language, note=""):
        self.language = language
        self.note = note
        self.states = []          # (name, case sensitive)
        self.tokens = []          # (name, description)
        self.lines = []           # rule lines and section comments
        self.records = []         # the rules as given, for copy_rules
        self.delimiters = CODE_DELIMITERS
        self.css_marker_state = None

    # ---- declarations
    def state(self, name, case_sensitive=False):
        if any(s == name for s, _ in self.states):
            raise ValueError("state declared twice: " + name)
        self.states.append((name, case_sensitive))
        return name

    def token(self, name, description):
        if any(t == name for t, _ in self.tokens):
            return name
        self.tokens.append((name, description))
        return name

    def has_state(self, name):
        return any(s == name for s, _ in self.states)

    # ---- rules
    def section(self, text):
        self.lines.append("")
        self.lines.append("// " + text)

    def rule(self, state, pattern, nxt, token, directive=None, literal=False):
        self.records.append((state, pattern, nxt, token, directive, literal))
        for s in (state, nxt):
            if not self.has_state(s):
                raise ValueError("%s: unknown state %s" % (self.language, s))
        if not any(t == token for t, _ in self.tokens):
            raise ValueError("%s: unknown token %s" % (self.language, token))
        if not literal:
            if " " in pattern:
                raise ValueError("blank in pattern: " + pattern)
            if pattern.startswith("'"):
                # a field that starts with a quote would be read as a literal word
                pattern = "#39" + pattern[1:]
        line = "%s %s %s %s" % (state, pattern, nxt, token)
        if directive:
            line += " " + directive
        self.lines.append(line)

    def copy_rules(self, names):
        """Writes every rule given so far from a state in names (old -> new) again from the new
        state, with next states renamed the same way: the same language in a second set of
        states that can end differently."""
        for state, pattern, nxt, token, directive, literal in list(self.records):
            if state in names:
                self.rule(names[state], pattern, names.get(nxt, nxt), token, directive, literal)

    def literals(self, state, word_list, nxt, token):
        for w in word_list:
            if "'" in w:
                raise ValueError("quote in literal: " + w)
            self.rule(state, "'%s'" % w, nxt, token, literal=True)

    def css_properties(self, state, after_state, token, names):
        """The program rewrites the lines between the two marker comments with its own list of
        property names at load time; the list written here is what a bare load sees."""
        self.lines.append("")
        self.lines.append("//@@@CSS")
        for n in names:
            self.rule(state, "'%s'" % n, after_state, token, literal=True)
        self.lines.append("//CSS@@@")
        self.css_marker_state = state

    # ---- output
    def text(self):
        out = []
        out.append("// Language: " + self.language)
        if self.note:
            for l in self.note.strip().split("\n"):
                out.append("// " + l)
        if self.delimiters:
            out.append("Delimiters=" + self.delimiters)
        out.append("")
        for name, cs in self.states:
            out.append("State=%s%s" % (name, ", CaseSensitive" if cs else ""))
        out.append("")
        for name, desc in self.tokens:
            out.append("Token=%s {%s}" % (name, desc))
        out.append("")
        out.append("// rules")
        out.extend(self.lines)
        text = "\n".join(out) + "\n"
        while "\n\n\n" in text:
            text = text.replace("\n\n\n", "\n\n")
        return text

    def write(self, path):
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(self.text())
