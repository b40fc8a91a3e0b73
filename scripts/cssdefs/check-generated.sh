#!/usr/bin/env bash
# Fails, showing the difference, when data/cssdefs/"CSS Actual.ini" or data/cssdefs/compat.ini
# is not what the generators here write from the packages pinned in package-lock.json (and the
# hand fixes of overrides.ini). The packages are pinned, so the output is the same on every
# node; scripts/install-deps.sh installs them (npm ci here).
#     bash scripts/cssdefs/check-generated.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/../../data/cssdefs"

if ! command -v node >/dev/null; then
    echo "node is not installed: scripts/install-deps.sh installs it (nodejs)" >&2
    exit 1
fi
# Every package of the lock installed at the version it pins; anything else would make a
# difference that says nothing about the committed files.
if ! node -e '
    const fs = require("node:fs"), path = require("node:path");
    const dir = process.argv[1];
    const lock = JSON.parse(fs.readFileSync(path.join(dir, "package-lock.json"), "utf8"));
    let ok = true;
    for (const [where, pkg] of Object.entries(lock.packages)) {
        if (!where) continue;
        let version = null;
        try {
            version = JSON.parse(fs.readFileSync(path.join(dir, where, "package.json"), "utf8")).version;
        } catch {}
        if (version !== pkg.version) {
            console.error(`${where}: ${version ? "version " + version : "missing"}, the lock pins ${pkg.version}`);
            ok = false;
        }
    }
    process.exit(ok ? 0 : 1);' "$here"; then
    echo "scripts/cssdefs/node_modules is missing or not what package-lock.json pins:" \
        "run scripts/install-deps.sh (or npm ci in scripts/cssdefs)" >&2
    exit 1
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
node "$here/make-cssdefs.mjs" "$out/CSS Actual.ini"
node "$here/make-compat.mjs" "$out/compat.ini"
status=0
for name in "CSS Actual.ini" compat.ini; do
    if ! diff -u --label "data/cssdefs/$name (committed)" --label "data/cssdefs/$name (generated)" \
        "$data/$name" "$out/$name"; then
        echo "data/cssdefs/$name differs from what scripts/cssdefs writes:" \
            "run bash scripts/cssdefs/make-cssdefs.sh and commit the result" >&2
        status=1
    fi
done
[ "$status" -ne 0 ] || echo "data/cssdefs is what scripts/cssdefs writes"
exit "$status"
