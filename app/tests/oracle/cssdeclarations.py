#!/usr/bin/python3
# Reads a style sheet and edited copies of it with tinycss2 and says, for each copy, which
# declarations differ from the original's: "rules=same changed=NAME[,NAME...] errors=N", where
# errors counts the parse errors the copy has beyond the original's. A copy whose rule list no
# longer lines up with the original's says "rules=A->B".
#   cssdeclarations.py ORIGINAL COPY...
import sys

import tinycss2

NESTED = {"media", "supports", "document", "layer", "container", "-moz-document"}


def flatten(rules, out, errors):
    for rule in rules:
        if rule.type == "error":
            errors.append(rule)
            continue
        if rule.type == "qualified-rule":
            prelude = tinycss2.serialize(rule.prelude).strip()
            out.append((prelude, declarations(rule.content, errors)))
        elif rule.type == "at-rule":
            name = rule.lower_at_keyword
            prelude = "@" + name + " " + tinycss2.serialize(rule.prelude).strip()
            if rule.content is None:
                out.append((prelude, []))
            elif name in NESTED:
                out.append((prelude, []))
                flatten(tinycss2.parse_rule_list(rule.content, skip_comments=True,
                                                 skip_whitespace=True), out, errors)
            else:
                out.append((prelude, declarations(rule.content, errors)))


def declarations(content, errors):
    found = []
    for item in tinycss2.parse_declaration_list(content, skip_comments=True,
                                                skip_whitespace=True):
        if item.type == "error":
            errors.append(item)
        elif item.type == "declaration":
            found.append((item.lower_name, tinycss2.serialize(item.value).strip(),
                          item.important))
    return found


def read(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    out, errors = [], []
    flatten(tinycss2.parse_stylesheet(text, skip_comments=True, skip_whitespace=True), out,
            errors)
    return out, len(errors)


def main():
    original, original_errors = read(sys.argv[1])
    for path in sys.argv[2:]:
        copy, errors = read(path)
        if len(copy) != len(original):
            print("rules=%d->%d" % (len(original), len(copy)))
            continue
        changed = set()
        for (prelude_a, decls_a), (prelude_b, decls_b) in zip(original, copy):
            if prelude_a != prelude_b:
                changed.add("selector:" + prelude_a)
            if decls_a != decls_b:
                for d in set(decls_a) ^ set(decls_b):
                    changed.add(d[0])
        print("rules=same changed=%s errors=%d" % (",".join(sorted(changed)),
                                                   errors - original_errors))


main()
