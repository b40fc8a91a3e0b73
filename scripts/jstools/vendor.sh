#!/usr/bin/env bash
# Builds the hidden tool page's libraries into scripts/jstools/dist/ from the npm packages
# pinned in package-lock.json here (npm ci only when the lock changed since the last install;
# the libraries again only when they are missing or older than the lock or vendor.mjs). The
# build (corvel-jstools) lays them out in scripts/ beside the program.
#     bash scripts/jstools/vendor.sh
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
fi
built=dist/.vendored
if [ ! -f "$built" ] || [ "$stamp" -nt "$built" ] || [ vendor.mjs -nt "$built" ]; then
    node vendor.mjs
    touch "$built"
fi
