#!/usr/bin/env bash
# Writes data/cssdefs/"CSS Actual.ini" and data/cssdefs/compat.ini from the npm packages pinned
# in package-lock.json here and the reviewed hand fixes of overrides.ini;
# check-generated.sh (a tools test) fails when the committed files differ from what this writes.
#     bash scripts/cssdefs/make-cssdefs.sh
set -euo pipefail
cd "$(dirname "$0")"
npm ci --no-audit --no-fund >/dev/null
node make-cssdefs.mjs "../../data/cssdefs/CSS Actual.ini"
node make-compat.mjs "../../data/cssdefs/compat.ini"
