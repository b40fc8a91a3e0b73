#!/usr/bin/env python3
"""Writes data/entities.ini, the entity table of the Special Characters window and of the two
entity conversions, from the HTML entity list of Python's standard library (html.entities).

    python3 scripts/html-entities.py [OUTPUT]      write the table (default: data/entities.ini)
    python3 scripts/html-entities.py --check FILE  fail, showing the difference, when FILE is not
                                                   what this script writes

[Replacement] holds one entity per character, "&" first: a conversion to entities replaces the
characters line by line, and only with "&" first does that leave the entities written by the
later lines alone. The characters are "&" and every character beyond ASCII that has a named
entity of one code point (the markup characters ", < and > stay out: the conversion runs on
selected markup, whose tags and quotes must stay what they are); entities of two code points (a
character with a combining mark) are left out, since the table maps one character to one name.
A character's name is its HTML 4 name when HTML 5 still gives that name the same character,
else its shortest HTML 5 name (the first in code order among equals).

[General] lists the characters the window offers: the HTML 4 characters beyond ASCII, in code
order, each with its entity and its Unicode name as the description.
"""
import difflib
import html.entities
import sys
import unicodedata
from pathlib import Path

HEADER = """\
; HTML entities of "&" and of the characters beyond ASCII.
; Written by scripts/html-entities.py from Python's html.entities: do not edit by hand.
; [Replacement]: code=entity, one per character, applied in this order by the entity
; conversions ("&" first, so that the entities written after it stay as they are).
; [General]: code=entity|description, the characters of the Special Characters window.
"""

MARKUP = (ord("&"),)


def entity_names():
    """Each code point with a named entity of that single code point: its chosen name."""
    names = {}
    for key, value in html.entities.html5.items():
        if not key.endswith(";") or len(value) != 1:
            continue
        code = ord(value)
        if code < 128 and code not in MARKUP:
            continue
        name = key[:-1]
        best = names.get(code)
        if best is None or (len(name), name) < (len(best), best):
            names[code] = name
    # The HTML 4 names are the ones people know (&nbsp;, &copy;): kept where HTML 5 agrees.
    for code, name in html.entities.codepoint2name.items():
        if code in names and html.entities.html5.get(name + ";") == chr(code):
            names[code] = name
    return names


def description(code):
    name = unicodedata.name(chr(code), "")
    return name[:1] + name[1:].lower() if name else "U+%04X" % code


def table():
    names = entity_names()
    lines = HEADER.rstrip("\n").split("\n") + ["[Replacement]"]
    amp = ord("&")
    for code in [amp] + sorted(c for c in names if c != amp):
        lines.append("%d=&%s;" % (code, names[code]))
    lines.append("")
    lines.append("[General]")
    for code in sorted(html.entities.codepoint2name):
        if code < 128 or names.get(code) != html.entities.codepoint2name[code]:
            continue
        lines.append("%d=&%s;|%s" % (code, names[code], description(code)))
    # CR LF, as the program's other data files.
    return "\r\n".join(lines) + "\r\n"


def main(argv):
    root = Path(__file__).resolve().parent.parent
    if len(argv) >= 2 and argv[0] == "--check":
        path = Path(argv[1])
        have = path.read_bytes().decode("utf-8") if path.is_file() else ""
        want = table()
        if have == want:
            return 0
        sys.stdout.writelines(difflib.unified_diff(
            have.splitlines(keepends=True), want.splitlines(keepends=True),
            str(path), "scripts/html-entities.py"))
        print("%s is not what scripts/html-entities.py writes: run it and commit the result"
              % path, file=sys.stderr)
        return 1
    out = Path(argv[0]) if argv else root / "data" / "entities.ini"
    out.write_bytes(table().encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
