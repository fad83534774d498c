#!/usr/bin/env bash
# Priowatch timings (not a test): the refresh message (reload and one pass) over many running
# programs, some of them in the database, and the monitor's CPU use while idle.
#
#   priowatch/bench.sh [PROGRAMS=50] [DATABASE=10] [ROUNDS=10] [IDLE_SECONDS=60]
#
# Uses the build in QK_BUILD_DIR (default build/); build it first (./test.sh or cmake --build).
set -euo pipefail
QK_ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QK_BUILD_DIR:-$QK_ROOT/build}
cmake --build "$BUILD" --target priowatch_bench Priowatch qk_task_helper >/dev/null
# shellcheck source=scripts/test-env.sh
source "$QK_ROOT/scripts/test-env.sh"
trap qk_test_env_stop EXIT
qk_test_env_start "$BUILD/bench-prefix"
export QK_BIN_DIR="$BUILD/bin" QK_TEST_BIN_DIR="$BUILD/tests"
"$QK_WINE" "$BUILD/tests/priowatch_bench.exe" "${1:-50}" "${2:-10}" "${3:-10}" "${4:-60}"
