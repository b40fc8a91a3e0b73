#!/usr/bin/env bash
# Copies the terminal page's emulator (xterm.min.js, xterm.css) and its fit addon from the npm
# packages pinned in package-lock.json here into scripts/terminal/dist/ (npm ci only when the lock
# changed since the last install). The build (corvel-terminalpage) lays the page out in
# scripts/terminal/ beside the program.
#     bash scripts/terminal/vendor.sh
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
fi
mkdir -p dist
cp node_modules/@xterm/xterm/lib/xterm.js dist/xterm.min.js
cp node_modules/@xterm/xterm/css/xterm.css dist/xterm.css
cp node_modules/@xterm/xterm/LICENSE dist/xterm.LICENSE
cp node_modules/@xterm/addon-fit/lib/addon-fit.js dist/addon-fit.js
cp node_modules/@xterm/addon-fit/LICENSE dist/addon-fit.LICENSE
touch dist/.vendored
