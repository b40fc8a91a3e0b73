#!/usr/bin/python3
"""Writes the Tidy task editor's option schema (tidy/settings.dat) from the options the installed
tidy lists with -xml-config: [groups] (option class = caption), [options] (the option names in
display order), one section per option (value, type, group) and [types] (a type's choices,
separated by "|").

Usage: tidy-settings.py OUTPUT [TIDY]
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def plain(value):
    # "0 (Tidy Classic)" is offered as "0": the form Tidy reads back.
    match = re.match(r"^(-?\d+) \(.*\)$", value)
    return match.group(1) if match else value


def caption(option_class):
    name = option_class[4:] if option_class.startswith("Tidy") else option_class
    return re.sub(r"(?<=[a-z])(?=[A-Z])", " ", name)


def main():
    output = sys.argv[1]
    tidy = sys.argv[2] if len(sys.argv) > 2 else "tidy"
    xml = subprocess.run([tidy, "-xml-config"], check=True, capture_output=True).stdout
    root = ET.fromstring(xml)
    groups, options, sections, types = {}, [], [], {}
    for option in root.findall("option"):
        group = option.get("class", "")
        name = (option.findtext("name") or "").strip()
        kind = (option.findtext("type") or "").strip()
        default = plain((option.findtext("default") or "").strip())
        example = (option.findtext("example") or "").strip()
        if not name:
            continue
        groups.setdefault(group, caption(group))
        options.append(name)
        if kind == "Boolean":
            type_name = "boolean"
        elif kind == "Integer":
            type_name = "integer"
        elif kind in ("Enum", "Encoding", "AutoBool") and example:
            type_name = name
            types[type_name] = "|".join(plain(c.strip()) for c in example.split(","))
        else:
            type_name = "string"
        sections.append((name, default, type_name, group))
    lines = ["[groups]"]
    lines += [f"{key}={value}" for key, value in sorted(groups.items())]
    lines += ["", "[options]"] + options + [""]
    for name, default, type_name, group in sections:
        lines += [f"[{name}]", f"value={default}", f"type={type_name}", f"group={group}", ""]
    lines += ["[types]"] + [f"{key}={value}" for key, value in types.items()] + [""]
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
