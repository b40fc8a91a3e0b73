#!/usr/bin/env python3
"""The build runs moc with this tree's and Qt's include folders only
(cmake/moc-own-headers.sh.in): the compiler's and the system's folders cost moc two thirds of its
time and change nothing it writes. This check holds the build to that: for every class moc writes
code for, in every target of the build folder, moc through the build's wrapper writes byte for
byte what it writes given all the folders (the target's, the compiler's own and the system's, as
the build hands them to it). A difference names the header; keep the folder it needs in the
wrapper, or switch CORVEL_MOC_OWN_HEADERS off.

    check-moc-includes.py <build folder> <moc>
"""
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys

MARKERS = re.compile(rb"\bQ_(OBJECT|GADGET|GADGET_EXPORT|NAMESPACE|NAMESPACE_EXPORT)\b")


def compiler_folders():
    """The include folders the C++ compiler searches on its own, as moc is given them."""
    out = subprocess.run(["c++", "-x", "c++", "-E", "-v", "-"], input=b"",
                         capture_output=True).stderr.decode(errors="replace")
    folders, inside = [], False
    for line in out.splitlines():
        if line.startswith("#include <...> search starts here:"):
            inside = True
        elif line.startswith("End of search list."):
            inside = False
        elif inside:
            folders.append(os.path.normpath(line.strip()))
    return folders


def jobs(build, moc, implicit):
    for path in sorted(glob.glob(os.path.join(build, "**", "AutogenInfo.json"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            info = json.load(f)
        if not info.get("MOC_INCLUDES"):
            continue
        predefs = info.get("MOC_PREDEFS_FILE", "")
        common = ["-D" + d for d in info.get("MOC_DEFINITIONS", [])]
        common += info.get("MOC_OPTIONS", [])
        if predefs and os.path.exists(predefs):
            common += ["--include", predefs]
        folders = info["MOC_INCLUDES"] + [f for f in implicit if f not in info["MOC_INCLUDES"]]
        wrapper = os.path.join(info["CMAKE_BINARY_DIR"], "moc-own-headers.sh")
        for entry in info.get("HEADERS", []) + info.get("SOURCES", []):
            name = entry[0]
            try:
                with open(name, "rb") as f:
                    if not MARKERS.search(f.read()):
                        continue
            except OSError:
                continue
            yield (name, [moc] + common + ["-I" + d for d in folders] + [name],
                   [wrapper] + common + ["-I" + d for d in folders] + [name])


def compare(job):
    name, full, own = job
    a = subprocess.run(full, capture_output=True)
    b = subprocess.run(own, capture_output=True)
    if a.returncode != 0:
        return name, "moc failed with every folder: " + a.stderr.decode(errors="replace")
    if b.returncode != 0:
        return name, "moc failed through the wrapper: " + b.stderr.decode(errors="replace")
    if a.stdout != b.stdout:
        return name, "moc writes other code through the wrapper"
    return name, None


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, moc = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not os.path.exists(os.path.join(build, "moc-own-headers.sh")):
        print("SKIPPED: the build runs moc with every folder (CORVEL_MOC_OWN_HEADERS off)")
        return 0
    todo = list(jobs(build, moc, compiler_folders()))
    if not todo:
        print("no class for moc in " + build, file=sys.stderr)
        return 1
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for name, problem in pool.map(compare, todo):
            if problem:
                failed += 1
                print(name + ": " + problem)
    print("%d classes' headers and sources, %d differ" % (len(todo), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
