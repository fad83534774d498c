#!/usr/bin/env bash
# The long round of the readers' mutation harness: INPUTS inputs per reader (default 100000) from
# SEED (default 20261217), in a private Wine prefix made from the test template. Prints one line
# per reader: inputs tried, seed, faults. Builds nothing: run ./test.sh (or cmake --build) first.
#
#   tests/fuzz/long-round.sh [INPUTS] [SEED] [BUILD_DIR]
set -euo pipefail
INPUTS=${1:-100000}
SEED=${2:-20261217}
QK_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
BUILD=${3:-${QK_BUILD_DIR:-$QK_ROOT/build}}
exe="$BUILD/tests/reliability_fuzz.exe"
[ -f "$exe" ] || { echo "long-round: $exe is missing; build first (./test.sh -R reliability_fuzz)" >&2; exit 2; }
# shellcheck source=scripts/test-env.sh
source "$QK_ROOT/scripts/test-env.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qk-fuzz.XXXXXX")
trap 'qk_test_env_stop; rm -rf "$work"' EXIT
qk_test_env_start "$work/prefix"
mkdir -p "$work/faults"
"$QK_ROOT/scripts/wine-run.sh" "$exe" --inputs "$INPUTS" --seed "$SEED" --out "Z:${work//\//\\}\\faults"
