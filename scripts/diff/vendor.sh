#!/usr/bin/env bash
# Builds the AI Code Preview's diff script into scripts/diff/dist/ from the npm packages pinned
# in package-lock.json here (npm ci only when the lock changed since the last install; the bundle
# again only when it is missing or older than the lock, vendor.mjs or the page's script). The
# build (corvel-diffpage) lays the page out in scripts/diff/ beside the program.
#     bash scripts/diff/vendor.sh
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
fi
built=dist/.vendored
if [ ! -f "$built" ] || [ "$stamp" -nt "$built" ] || [ vendor.mjs -nt "$built" ] ||
    [ page/diffpage.mjs -nt "$built" ]; then
    node vendor.mjs
    touch "$built"
fi
