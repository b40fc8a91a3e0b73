#!/usr/bin/env bash
# Writes the SVG attribute sections of data/mldefs/"HTML 5.ini" from the npm package pinned in
# package-lock.json here.
#     bash scripts/mldefs/make-svgattrs.sh
set -euo pipefail
cd "$(dirname "$0")"
npm ci --no-audit --no-fund >/dev/null
node make-svgattrs.mjs "../../data/mldefs/HTML 5.ini"
# The XHTML 1.0 definitions are made from "HTML 5.ini": written again after it.
node make-xhtml.mjs
