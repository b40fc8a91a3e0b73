#!/usr/bin/env bash
# Copies the AI Chat page's jQuery from the npm package pinned in package-lock.json here into
# scripts/aichat/dist/ (npm ci only when the lock changed since the last install). The build
# (corvel-aichatpage) lays the page out in scripts/aichat/ beside the program.
#     bash scripts/aichat/vendor.sh
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
fi
mkdir -p dist
cp node_modules/jquery/dist/jquery.min.js dist/jquery.min.js
cp node_modules/jquery/LICENSE.txt dist/jquery.LICENSE.txt
touch dist/.vendored
