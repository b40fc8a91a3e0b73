#!/usr/bin/env bash
# Writes data/javascr.ini from the declaration files of the TypeScript package pinned in
# package-lock.json beside this script (make-javascr.mjs).
#     bash scripts/jsdefs/make-javascr.sh
set -euo pipefail
cd "$(dirname "$0")"
npm ci --no-audit --no-fund
node make-javascr.mjs
