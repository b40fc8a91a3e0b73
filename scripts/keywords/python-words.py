#!/usr/bin/env python3
"""Writes python-keywords.txt and python-builtins.txt from the interpreter's own tables."""
import builtins
import keyword
import os

here = os.path.dirname(os.path.abspath(__file__))
kw = sorted(set(keyword.kwlist) | set(getattr(keyword, "softkwlist", [])))
kw = [w for w in kw if w.isidentifier() and w != "_"]
with open(os.path.join(here, "python-keywords.txt"), "w") as f:
    f.write("\n".join(kw) + "\n")
names = sorted(n for n in dir(builtins) if not n.startswith("_") and n not in kw)
with open(os.path.join(here, "python-builtins.txt"), "w") as f:
    f.write("\n".join(names) + "\n")
