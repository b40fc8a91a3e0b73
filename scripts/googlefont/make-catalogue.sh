#!/usr/bin/env bash
# Writes data/googlefont/catalogue.js from the npm package pinned in package-lock.json here,
# installed in a temporary copy of this folder (no node_modules is left in the tree). With
# --check it only verifies that the committed catalogue is current.
#     bash scripts/googlefont/make-catalogue.sh [--check]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../../data/googlefont/catalogue.js"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$here/package-lock.json" "$here/make-catalogue.mjs" "$work/"
(cd "$work" && npm ci --no-audit --no-fund >/dev/null)
if [[ "${1:-}" == "--check" ]]; then
    node "$work/make-catalogue.mjs" --check "$out"
else
    node "$work/make-catalogue.mjs" "$out"
fi
