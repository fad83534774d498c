#!/usr/bin/env bash
# Tapquit's CPU use while nothing happens (a timing, not a test); see scripts/idle-bench.sh.
#
#   tapquit/bench.sh [SECONDS=60]
exec "$(dirname "$0")/../scripts/idle-bench.sh" Tapquit "$@"
