#!/usr/bin/env bash
# The optional check of the coding agents' launchers against the agents themselves: the pinned
# packages of both agents (installed by install.sh, which CTest runs first; run here when they are
# missing) list in their --help every option the launchers pass (agents/claudelauncher.cpp,
# agents/codexlauncher.cpp) and every permission mode the Claude Code launcher chooses from.
# Needs the npm registry; CTest label "agents", left out of scripts/test.sh and CI.
set -euo pipefail
cd "$(dirname "$0")"
[ -x node_modules/.bin/claude ] && [ -x node_modules/.bin/codex ] || bash install.sh
home=$(mktemp -d "${HOME:-/root}/.corvel-agent-options.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" CODEX_HOME="$home/.codex" CLAUDE_CONFIG_DIR="$home/.claude"
mkdir -p "$CODEX_HOME" "$CLAUDE_CONFIG_DIR"
claude=$(node_modules/.bin/claude --help 2>&1)
codex=$(node_modules/.bin/codex --help 2>&1)
missing=0
need() { # need AGENT HELP PATTERN
    if ! grep -qE -- "$3" <<<"$2"; then
        echo "$1 --help does not list: $3"
        missing=1
    fi
}
for option in --append-system-prompt --mcp-config --settings --permission-mode; do
    need claude "$claude" "(^|[ ,])$option( |$)"
done
for mode in plan acceptEdits manual; do
    need claude "$claude" "\"$mode\""
done
need codex "$codex" '--no-alt-screen'
need codex "$codex" '-C, --cd'
need codex "$codex" '-c, --config'
need codex "$codex" '--image'
[ "$missing" -eq 0 ] && echo "every option the launchers pass is listed by both agents"
exit "$missing"
