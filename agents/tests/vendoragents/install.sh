#!/usr/bin/env bash
# Installs the pinned packages of both coding agents here (npm ci) for the optional checks against
# the agents themselves (CTest label "agents": this runs first as their fixture). Needs the npm
# registry; left out of scripts/test.sh and CI.
set -euo pipefail
cd "$(dirname "$0")"
npm ci --no-audit --no-fund >/dev/null
